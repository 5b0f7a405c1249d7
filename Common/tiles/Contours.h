#ifndef KV_CONTOURS_H
#define KV_CONTOURS_H

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

/// The levels contours are drawn at: every base + k * interval, every
/// `index`-th of them (counted from the base) an index line.
struct ContourLevels
{
    double interval = 10;
    double base = 0;
    int index = 5;

    double Level(long k) const { return base + static_cast<double>(k) * interval; }
    bool IsIndex(long k) const { return index > 0 && k % index == 0; }
};

/// One contour line: its level, and its points as (longitude, latitude). A
/// closed ring's last point is its first.
struct ContourLine
{
    long k = 0;   ///< the level's number: levels.Level(k) metres
    double elevation = 0;
    bool index = false;
    bool closed = false;
    std::vector<std::pair<double, double>> points;
};

/// Douglas-Peucker on `line`, its tolerance `metres` measured on the WGS 84
/// ellipsoid near the line (east-west scaled by the latitude): no point
/// dropped lies farther than that from the line kept. The ends stay where
/// they are; a closed ring stays closed, with three corners at least.
void SimplifyLine(ContourLine& line, double metres);

/// Contour lines over a lattice of heights given a row at a time, north to
/// south, traced with marching squares. The rules:
/// - a sample is above a level when its height is the level or more;
/// - a cell whose two diagonals lie on either side (a saddle) joins the
///   corners above through its centre when the mean of its four corners is
///   above, and the corners below otherwise;
/// - a cell with a void corner (NaN: no data, a missing tile) draws nothing:
///   a line ends at the edge of the void, and nothing is drawn across it.
/// A line is one whatever the tiles under it (the lattice is one), and is
/// handed to `emit` as soon as nothing can extend it; memory holds only the
/// lines still open at the latest row.
class ContourTracer
{
public:
    using Emit = std::function<void(ContourLine&)>;
    /// A lattice of `columns` samples a row, row 0 at latitude `top`, each
    /// next row `latitudeStep` south, column 0 at longitude `left`, each
    /// next column `longitudeStep` east.
    ContourTracer(const ContourLevels& levels, int columns, double top, double left, double latitudeStep,
                  double longitudeStep, Emit emit);
    /// The next row's heights (`columns` of them; NaN for no data).
    void AddRow(const float* heights);
    /// After the last row: the lines still open are handed over.
    void Finish();

private:
    struct Line
    {
        ContourLine line;
        std::deque<std::pair<double, double>> points;
        std::int64_t headKey = -1, tailKey = -1;   ///< the edges its ends lie on; -1 once dead
        bool live = false;
    };
    struct EndKey
    {
        long k;
        std::int64_t edge;
        bool operator==(const EndKey& o) const { return k == o.k && edge == o.edge; }
    };
    struct EndHash
    {
        std::size_t operator()(const EndKey& e) const
        {
            return std::hash<std::int64_t>()(e.edge * 1000003 + e.k);
        }
    };
    struct End
    {
        int line;
        bool head;
    };
    void Cell(int c, const float* north, const float* south);
    void Segment(long k, std::int64_t edgeA, std::pair<double, double> a, std::int64_t edgeB,
                 std::pair<double, double> b);
    /// Places an end of `line` on `edge` (head or tail).
    void PlaceEnd(int line, bool head, long k, std::int64_t edge);
    /// Ends on edges no later cell touches: their lines can grow no more
    /// there; a line with both ends so is handed over.
    void KillEnds(const std::vector<EndKey>& keys);
    void Hand(int line);
    int NewLine(long k);

    ContourLevels m_levels;
    int m_columns;
    double m_top, m_left, m_latitudeStep, m_longitudeStep;
    Emit m_emit;
    std::vector<float> m_previous;
    long m_row = -1;   ///< the row m_previous holds
    std::vector<Line> m_lines;
    std::vector<int> m_free;
    std::unordered_map<EndKey, End, EndHash> m_ends;
    std::vector<EndKey> m_placedThisRow, m_carried;
};

#endif
