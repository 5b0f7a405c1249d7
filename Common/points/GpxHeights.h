#ifndef KV_GPX_HEIGHTS_H
#define KV_GPX_HEIGHTS_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "points/ChunkPipeline.h"
#include "points/PointsReader.h"

/// A GPX file (1.0 or 1.1) with <ele> set on its waypoints, route points
/// and track points, rewritten in place: expat reads it as it streams by,
/// and the output is the input's own bytes with only the <ele> elements
/// added or changed, so that namespaces, extensions, attributes, comments,
/// layout and encoding stay as they were. A new <ele> is the point's first
/// child, as the schema orders it, indented as the point's next child is.
/// A chunk is parsed on a second thread while the points of the chunk
/// before get their heights and are written (ChunkPipeline).
class GpxHeights : public PointsReader
{
public:
    /// `overwrite`: every point gets the terrain's height; otherwise only
    /// the points without an <ele>. A point with no height keeps what it had.
    GpxHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool overwrite);
    ~GpxHeights() override;

    /// The next bytes of the input. False when it is not a GPX file that
    /// can be rewritten (Problem says why).
    bool Feed(const char* data, std::size_t size) override;
    /// The end of the input.
    bool Finish() override;

    struct Point;    // a point as it is read
    struct Batch;    // what parsing a chunk hands to the writing side
    struct Parser;   // the reading side: expat and its callbacks
    struct Writer;   // the writing side: heights, edits, counts

private:
    /// Writes a batch; false, writing nothing, for a batch whose input was
    /// refused.
    bool Write(Batch& batch);

    /// The first two bytes tell the encoding: false, with the problem, for
    /// one that cannot be rewritten.
    bool CheckEncoding();

    bool m_overwrite;
    bool m_checkedStart = false;
    std::string m_start;   ///< the input's first bytes, while fewer than two
    bool m_rootSeen = false;
    std::size_t m_written = 0;   ///< the input before this offset has been written
    std::unique_ptr<Parser> m_parser;
    std::unique_ptr<Writer> m_writer;
    /// Last, so that the chunk being parsed is waited for before the
    /// members it uses go.
    std::unique_ptr<ChunkPipeline<Batch>> m_pipeline;
};

#endif
