// Filling a tile's voids from the valid samples around each of them.
#include "tiles/VoidFill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tiles/TileCoordinates.h"

namespace
{
struct EdgeSample
{
    int row, column, height;
};

// The edge samples of one void in square buckets of the search distance, so
// that a void sample weighs only those in the buckets around it. Each bucket
// keeps its samples' rows, columns and heights in arrays of their own, which
// the weighing runs through in one plain loop.
class Buckets
{
public:
    Buckets(const std::vector<EdgeSample>& edge, int distance) : m_size(std::max(1, distance))
    {
        m_row0 = m_column0 = INT32_MAX;
        int row1 = INT32_MIN, column1 = INT32_MIN;
        for (const EdgeSample& e : edge)
        {
            m_row0 = std::min(m_row0, e.row);
            m_column0 = std::min(m_column0, e.column);
            row1 = std::max(row1, e.row);
            column1 = std::max(column1, e.column);
        }
        m_rows = (row1 - m_row0) / m_size + 1;
        m_columns = (column1 - m_column0) / m_size + 1;
        m_buckets.resize(static_cast<std::size_t>(m_rows) * m_columns);
        for (const EdgeSample& e : edge)
        {
            Bucket& b = m_buckets[Index((e.row - m_row0) / m_size, (e.column - m_column0) / m_size)];
            b.rows.push_back(static_cast<float>(e.row));
            b.columns.push_back(static_cast<float>(e.column));
            b.heights.push_back(static_cast<float>(e.height));
        }
    }

    /// The weighted mean at (row, column) of the edge samples within
    /// `distance`, rounded half up; false when none is that near.
    bool Mean(int row, int column, int distance, int& height) const
    {
        const float reach = static_cast<float>(distance) * static_cast<float>(distance);
        const int firstRow = std::max(0, (row - distance - m_row0) / m_size);
        const int lastRow = std::min(m_rows - 1, FloorDiv(row + distance - m_row0, m_size));
        const int firstColumn = std::max(0, (column - distance - m_column0) / m_size);
        const int lastColumn = std::min(m_columns - 1, FloorDiv(column + distance - m_column0, m_size));
        const float r = static_cast<float>(row), c = static_cast<float>(column);
        // Distances are whole numbers of samples squared, exact in a float;
        // the sums are kept in doubles.
        double sum = 0, weights = 0;
        for (int br = firstRow; br <= lastRow; ++br)
            for (int bc = firstColumn; bc <= lastColumn; ++bc)
            {
                const Bucket& b = m_buckets[Index(br, bc)];
                const std::size_t n = b.rows.size();
                // Four at a time in one vector of the processor's, then the rest.
                Lanes sums = {}, ws = {};
                const Lanes rv = {r, r, r, r}, cv = {c, c, c, c}, reachv = {reach, reach, reach, reach};
                std::size_t k = 0;
                for (; k + 4 <= n; k += 4)
                {
                    Lanes rows, columns, heights;
                    std::memcpy(&rows, &b.rows[k], sizeof rows);
                    std::memcpy(&columns, &b.columns[k], sizeof columns);
                    std::memcpy(&heights, &b.heights[k], sizeof heights);
                    const Lanes dr = rows - rv, dc = columns - cv;
                    const Lanes d2 = dr * dr + dc * dc;   // never 0: an edge sample is no void sample
                    // A sample out of reach weighs nothing.
                    const Lanes w = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(1.0f / d2) & (d2 <= reachv));
                    sums += w * heights;
                    ws += w;
                }
                float bucketSum = sums[0] + sums[1] + sums[2] + sums[3];
                float bucketWeights = ws[0] + ws[1] + ws[2] + ws[3];
                for (; k < n; ++k)
                {
                    const float dr = b.rows[k] - r, dc = b.columns[k] - c;
                    const float d2 = dr * dr + dc * dc;
                    const float w = d2 <= reach ? 1.0f / d2 : 0.0f;
                    bucketSum += w * b.heights[k];
                    bucketWeights += w;
                }
                sum += bucketSum;
                weights += bucketWeights;
            }
        if (weights == 0)
            return false;
        height = RoundHalfUp(sum / weights);
        return true;
    }

private:
    typedef float Lanes __attribute__((vector_size(16)));
    typedef int Mask __attribute__((vector_size(16)));
    struct Bucket
    {
        std::vector<float> rows, columns, heights;
    };
    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    std::size_t Index(int br, int bc) const { return static_cast<std::size_t>(br) * m_columns + bc; }

    int m_size;
    int m_row0, m_column0, m_rows, m_columns;
    std::vector<Bucket> m_buckets;
};
}

namespace
{
// The samples of `region` still void after the weighing, filled a ring at a
// time from the outside in: each takes the rounded mean of the heights
// around it (corners included) that were there before its ring.
std::size_t FillInward(wxInt16* samples, int size, const std::vector<std::size_t>& region)
{
    std::vector<std::size_t> left, ring, next;
    for (std::size_t at : region)
        if (samples[at] == HGT_VOID)
            left.push_back(at);
    std::vector<wxInt16> values;
    std::size_t count = 0;
    while (!left.empty())
    {
        ring.clear();
        next.clear();
        values.clear();
        for (std::size_t at : left)
        {
            const int row = static_cast<int>(at / size), column = static_cast<int>(at % size);
            long sum = 0;
            int n = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                {
                    const int r = row + dr, c = column + dc;
                    if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= size || c >= size)
                        continue;
                    const wxInt16 h = samples[static_cast<std::size_t>(r) * size + c];
                    if (h != HGT_VOID)
                    {
                        sum += h;
                        ++n;
                    }
                }
            if (n == 0)
            {
                next.push_back(at);
                continue;
            }
            ring.push_back(at);
            values.push_back(static_cast<wxInt16>(RoundHalfUp(static_cast<double>(sum) / n)));
        }
        if (ring.empty())
            break;   // nothing left to reach (a grid of voids only)
        for (std::size_t k = 0; k < ring.size(); ++k)
            samples[ring[k]] = values[k];
        count += ring.size();
        left.swap(next);
    }
    return count;
}
}

std::size_t VoidFill::Fill(wxInt16* samples, int size, int distance, bool everyVoid, std::size_t* beyond)
{
    if (beyond)
        *beyond = 0;
    const std::size_t total = static_cast<std::size_t>(size) * size;
    if (distance <= 0 || std::find(samples, samples + total, HGT_VOID) == samples + total)
        return 0;

    // The void samples already taken into a void, a bit each: an array of
    // a byte a sample would cost more in page faults than the filling.
    std::vector<std::uint64_t> seenBits((total + 63) / 64, 0);
    const auto seen = [&](std::size_t at) { return (seenBits[at >> 6] >> (at & 63)) & 1u; };
    const auto mark = [&](std::size_t at) { seenBits[at >> 6] |= std::uint64_t(1) << (at & 63); };
    std::vector<std::size_t> region, edgeIndex;
    std::vector<EdgeSample> edge;
    std::vector<wxInt16> filled;
    std::size_t count = 0;
    for (std::size_t start = 0; start < total; ++start)
    {
        if (samples[start] != HGT_VOID || seen(start))
            continue;
        // The void that this sample belongs to, and its edge.
        region.assign(1, start);
        mark(start);
        edgeIndex.clear();
        for (std::size_t k = 0; k < region.size(); ++k)
        {
            const int row = static_cast<int>(region[k] / size), column = static_cast<int>(region[k] % size);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                {
                    const int r = row + dr, c = column + dc;
                    if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= size || c >= size)
                        continue;
                    const std::size_t at = static_cast<std::size_t>(r) * size + c;
                    if (samples[at] != HGT_VOID)
                        edgeIndex.push_back(at);
                    else if (!seen(at))
                    {
                        mark(at);
                        region.push_back(at);
                    }
                }
        }
        if (edgeIndex.empty())
            continue;   // a tile without a valid sample
        std::sort(edgeIndex.begin(), edgeIndex.end());
        edgeIndex.erase(std::unique(edgeIndex.begin(), edgeIndex.end()), edgeIndex.end());
        edge.clear();
        for (std::size_t at : edgeIndex)
            edge.push_back({static_cast<int>(at / size), static_cast<int>(at % size), samples[at]});

        // Every value is worked out before any is written, from the edge alone.
        const Buckets buckets(edge, distance);
        filled.resize(region.size());
        for (std::size_t k = 0; k < region.size(); ++k)
        {
            int height;
            filled[k] = buckets.Mean(static_cast<int>(region[k] / size), static_cast<int>(region[k] % size),
                                     distance, height)
                            ? static_cast<wxInt16>(height)
                            : HGT_VOID;
        }
        bool farAway = false;
        for (std::size_t k = 0; k < region.size(); ++k)
            if (filled[k] != HGT_VOID)
            {
                samples[region[k]] = filled[k];
                ++count;
            }
            else
                farAway = true;
        if (everyVoid && farAway)
        {
            const std::size_t inward = FillInward(samples, size, region);
            count += inward;
            if (beyond)
                *beyond += inward;
        }
    }
    return count;
}
