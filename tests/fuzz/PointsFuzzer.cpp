// Fuzzing the readers of people's points: CSV tables and GPX files, fed in
// chunks of any size, over a folder with one tile and missing neighbours.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <expat.h>

#include <wx/filename.h>

#include "FuzzSupport.h"
#include "files/TextSink.h"
#include "points/CsvHeights.h"
#include "points/GpxHeights.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"

namespace
{
// A folder with N45E006 (3-arc-second, a slope with a void), made once.
const wxString& Folder()
{
    static const wxString folder = [] {
        char path[] = "/tmp/kestrome-points-fuzz-XXXXXX";
        FuzzSupport::Check(::mkdtemp(path) != nullptr, "a folder for the tile");
        std::string tile(2 * 1201 * 1201, '\0');
        for (std::size_t k = 0; k < 1201 * 1201; ++k)
        {
            const unsigned h = k == 600 * 1201 + 600 ? 0x8000u : static_cast<unsigned>(k % 3000);
            tile[2 * k] = static_cast<char>(h >> 8);
            tile[2 * k + 1] = static_cast<char>(h & 0xFF);
        }
        const std::string file = std::string(path) + "/N45E006.hgt";
        std::FILE* fp = std::fopen(file.c_str(), "wb");
        FuzzSupport::Check(fp && std::fwrite(tile.data(), 1, tile.size(), fp) == tile.size() && std::fclose(fp) == 0,
                           "the tile written");
        return wxString(path);
    }();
    return folder;
}

// Whether `text` is well-formed XML.
bool WellFormed(const std::string& text)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// How many whole-number heights the text holds in elements named ele, with
// or without a prefix: "ele>1200</".
std::size_t Heights(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("ele>"); at != std::string::npos; at = text.find("ele>", at + 1))
    {
        std::size_t k = at + 4;
        k += k < text.size() && text[k] == '-';
        const std::size_t digits = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        count += k > digits && text.compare(k, 2, "</") == 0;
    }
    return count;
}

// `text` without its blanks.
std::string WithoutBlanks(const std::string& text)
{
    std::string kept;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            kept += c;
    return kept;
}

// Whether every byte of `input` appears in `output`, in order.
bool KeptInOrder(const std::string& input, const std::string& output)
{
    std::size_t at = 0;
    for (const char c : output)
        if (at < input.size() && input[at] == c)
            ++at;
    return at == input.size();
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    if (size < 1)
        return 0;
    // The first byte: GPX or CSV, the options, and the chunk size.
    const unsigned options = data[0];
    const bool gpx = options & 1;
    const bool flag = options & 2;      // --overwrite, or --lon-lat
    const bool nearest = options & 4;
    const std::size_t chunk = 1 + (options >> 3) * 7;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* fp = ::open_memstream(&buffer, &length);
    FuzzSupport::Check(fp != nullptr, "a stream in memory");
    PointsReport report;
    // Kept from run to run, as loading the tile each time would take most
    // of the fuzzing's time; what they remember changes no invariant.
    static PointHeights bilinearHeights(Folder(), Interpolation::Bilinear, std::size_t(4) << 20);
    static PointHeights nearestHeights(Folder(), Interpolation::Nearest, std::size_t(4) << 20);
    PointHeights& heights = nearest ? nearestHeights : bilinearHeights;
    bool ok = true;
    {
        TextSink out(fp);
        if (gpx)
        {
            GpxHeights reader(heights, out, report, flag);
            for (std::size_t at = 0; ok && at < input.size(); at += chunk)
                ok = reader.Feed(input.data() + at, std::min(chunk, input.size() - at));
            ok = ok && reader.Finish();
            FuzzSupport::Check(ok || !reader.Problem().empty(), "a refusal says why");
        }
        else
        {
            CsvHeights reader(heights, out, report, flag);
            for (std::size_t at = 0; ok && at < input.size(); at += chunk)
                ok = reader.Feed(input.data() + at, std::min(chunk, input.size() - at));
            ok = ok && reader.Finish();
            FuzzSupport::Check(ok || !reader.Problem().empty(), "a refusal says why");
        }
        FuzzSupport::Check(out.Flush(), "the output taken");
    }
    std::fclose(fp);
    const std::string output(buffer, length);
    std::free(buffer);
    if (!ok)
        return 0;
    FuzzSupport::Check(report.heights + report.noData + report.inMissingTiles + report.kept + report.unreadable ==
                           report.points + (gpx ? 0 : report.unreadable),
                       "every point counted once");
    if (gpx)
    {
        FuzzSupport::Check(WellFormed(output), "a rewritten GPX file is well-formed XML");
        // Without --overwrite, heights are only added: the input stays, in
        // order, and each height given is one more <ele>N</ele>.
        if (!flag)
        {
            // (but the blanks of an empty <ele>, which its height replaces)
            FuzzSupport::Check(KeptInOrder(WithoutBlanks(input), output), "every input byte kept, in order");
            FuzzSupport::Check(Heights(output) == Heights(input) + report.heights, "one <ele> for each height given");
        }
        // With --overwrite too, every height given is written in an <ele>.
        FuzzSupport::Check(Heights(output) >= report.heights, "every height given is in an <ele>");
    }
    else
        FuzzSupport::Check(KeptInOrder(input, output), "every input byte written back, in order");
    return 0;
}
