/*
 * Writes contour lines as OpenStreetMap nodes and ways through libosmium, as PBF or XML by the
 * target's ending. Line writes a line's nodes at once and only notes its way; Finish writes the
 * ways after all the nodes, closes the writer and renames the temporary file. Objects gather in a
 * shared buffer that Flush passes on when nearly full. The first exception's text goes into
 * m_trouble, after which lines are ignored and Finish removes the file.
 */
#include "terrain/ContourOsm.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <unistd.h>

#include <osmium/builder/attr.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/io/xml_output.hpp>
#include <osmium/memory/buffer.hpp>

#include "files/OutputTarget.h"
#include "files/FormatNumber.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"

namespace
{
// Objects gathered before a buffer goes to the writer.
constexpr std::size_t kBufferBytes = 4 << 20;

bool EndsWith(const std::string& s, const char* ending)
{
    // The name must be longer than the ending, so ".pbf" alone doesn't count.
    const std::size_t n = std::char_traits<char>::length(ending);
    return s.size() > n && s.compare(s.size() - n, n, ending) == 0;
}
}

struct ContourOsm::Output
{
    std::unique_ptr<osmium::io::Writer> writer;
    osmium::memory::Buffer buffer{kBufferBytes, osmium::memory::Buffer::auto_grow::yes};
};

ContourOsm::ContourOsm() = default;

ContourOsm::~ContourOsm()
{
    Abandon();
}

bool ContourOsm::Open(const wxString& path, bool sync, const char* operation, const ContourLevels& levels)
{
    m_path = path;
    m_operation = operation;
    m_levels = levels;
    m_target = kvPlatform::FileSystemPath(path);
    m_temporary = OutputTarget::HiddenBeside(m_target);
    // Only the last part of the path, in lower case, picks the format. It is passed to libosmium
    // by name, so the temporary name's own ending doesn't matter.
    std::string lower = m_target.substr(m_target.rfind('/') == std::string::npos ? 0 : m_target.rfind('/') + 1);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    try
    {
        osmium::io::File file(m_temporary, EndsWith(lower, ".pbf") ? "pbf" : "osm");
        // No versions, times nor users: the lines were made, not edited.
        file.set("add_metadata", "false");
        osmium::io::Header header;
        header.set("generator", "Kestrome");
        m_out = std::make_unique<Output>();
        m_out->writer = std::make_unique<osmium::io::Writer>(file, header, osmium::io::overwrite::allow,
                                                             sync ? osmium::io::fsync::yes : osmium::io::fsync::no);
    }
    catch (const std::exception& e)
    {
        m_trouble = e.what();
        const wxString why = wxString::FromUTF8(m_trouble);
        Abandon();
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", m_path, why);
        return false;
    }
    return true;
}

void ContourOsm::Flush()
{
    if (!m_out || m_out->buffer.committed() == 0)
        return;
    try
    {
        (*m_out->writer)(std::move(m_out->buffer));
    }
    catch (const std::exception& e)
    {
        if (m_trouble.empty())
            m_trouble = e.what();
    }
    // The old buffer was moved into the writer. A new one is set even after an exception, so that
    // later additions have somewhere to go.
    m_out->buffer = osmium::memory::Buffer(kBufferBytes, osmium::memory::Buffer::auto_grow::yes);
}

void ContourOsm::Line(const ContourLine& line)
{
    using namespace osmium::builder::attr;
    // A way needs two nodes, so a single point is skipped.
    if (!m_out || Failed() || line.points.size() < 2)
        return;
    // A ring's last point is its first node again: it has no node of its own.
    const std::size_t nodes = line.points.size() - (line.closed ? 1 : 0);
    const std::int64_t first = m_nextNode;
    for (std::size_t p = 0; p < nodes; ++p)
        osmium::builder::add_node(m_out->buffer, _id(m_nextNode--),
                                  _location(osmium::Location(line.points[p].first, line.points[p].second)));
    // Ids count down without gaps, so the first id and the number of nodes are enough to rebuild
    // the whole list later: from -10, three nodes are -10, -11 and -12.
    m_ways.push_back(Way{first, static_cast<std::uint32_t>(nodes), line.closed, line.k, line.elevation});
    // Looked at only after a whole line; a long one may exceed the buffer's first size, which
    // auto_grow allows.
    if (m_out->buffer.committed() > kBufferBytes - (64 << 10))
        Flush();
}

bool ContourOsm::Finish(bool keep)
{
    if (!m_out)
        return false;
    if (keep && !Failed())
    {
        std::int64_t nextWay = -1;
        std::vector<osmium::object_id_type> refs;
        refs.reserve(kWayNodes);
        char ele[kFormatNumberBufferSize];
        for (const Way& way : m_ways)
        {
            ele[FormatShortestTo(ele, way.elevation)] = '\0';
            const long n = m_levels.index;
            // The remainder is made non-negative for levels below zero. With an index of 10, k =
            // -3 gives 7, minor; k = -10 gives 0, major; k = 15 gives 5, medium. An odd index has
            // no medium lines, and without an index every line is minor.
            const long position = n > 0 ? ((way.k % n) + n) % n : 1;
            const char* const ext = n > 0 && position == 0                  ? "elevation_major"
                                    : n > 0 && n % 2 == 0 && position == n / 2 ? "elevation_medium"
                                                                               : "elevation_minor";
            // The line's node ids in order, its first again at a ring's end,
            // cut into ways that share their ends.
            const std::uint32_t count = way.nodes + (way.closed ? 1 : 0);
            // Each way starts on the last node of the one before. Were kWayNodes 4, seven nodes
            // would give places 0 to 3 and 3 to 6, and the loop would stop at 6, where a way would
            // have one node.
            for (std::uint32_t start = 0; start + 1 < count; start += kWayNodes - 1)
            {
                refs.clear();
                // Only a ring reaches p == way.nodes: four nodes from -10 give -10, -11, -12, -13
                // and -10 again.
                for (std::uint32_t p = start; p < count && p < start + kWayNodes; ++p)
                    refs.push_back(p == way.nodes ? way.first : way.first - static_cast<std::int64_t>(p));
                using namespace osmium::builder::attr;
                osmium::builder::add_way(m_out->buffer, _id(nextWay--),
                                         _tags({{"contour", "elevation"}, {"ele", ele}, {"contour_ext", ext}}),
                                         _nodes(refs));
                if (m_out->buffer.committed() > kBufferBytes - (64 << 10))
                    Flush();
            }
        }
        Flush();
        try
        {
            // Closing writes out what is pending and throws if that fails, so it has to succeed
            // before the rename.
            m_out->writer->close();
        }
        catch (const std::exception& e)
        {
            if (m_trouble.empty())
                m_trouble = e.what();
        }
        if (m_trouble.empty() && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            m_trouble = std::strerror(errno);
        if (m_trouble.empty())
        {
            m_temporary.clear();
            m_out.reset();
            return true;
        }
    }
    // A write that failed is said, whether or not the file was still wanted.
    const bool reported = keep || Failed();
    const wxString why = wxString::FromUTF8(m_trouble.empty() ? std::string("it could not be written") : m_trouble);
    Abandon();
    if (reported)
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", m_path, why);
    return false;
}

void ContourOsm::Abandon()
{
    if (m_out && m_out->writer)
    {
        // Closed before the file is unlinked. Exceptions end here because the destructor comes
        // this way too, and one leaving it would end the program.
        try
        {
            m_out->writer->close();
        }
        catch (const std::exception&)
        {
        }
    }
    m_out.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}
