// Parsing a command's options, and the readings that the commands share.
#include "CliOptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>

#include <wx/log.h>
#include <wx/msgout.h>

#include "Stderr.h"
#include "files/FormatNumber.h"
#include "tiles/GridGeometry.h"
#include "tiles/TileCoordinates.h"
#include "tiles/VoidFill.h"

namespace
{
// The grid's options, in the order the usage names them.
const char* const kGridOptions[] = {"top", "left", "bottom", "right", "resolution"};

// Has no wxCMD_LINE_NONE entry: the constructor copies these rows into a longer table and ends
// that one itself. An end marker here would cut off the command's own options.
const wxCmdLineEntryDesc kExportOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "heightmap", "stretch or offset", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "fill-voids", "fill voids", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
};

// Heights at points: the options, and the tile folder, the input and the
// output, each file "-" (the standard input or output) when not given.
const wxCmdLineEntryDesc kHeightsOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "interpolation", "bilinear, nearest or cubic", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "tile-memory", "megabytes of tiles", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "INPUT", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
};

// The parser's own messages (an unknown option, a missing value) go where
// the reports go, with the program's name.
class ParserMessages : public wxMessageOutput
{
public:
    // Set returns the target it replaces, which the destructor puts back, so the parser's messages
    // are redirected only while this object lives.
    ParserMessages() : m_previous(wxMessageOutput::Set(this)) {}
    ~ParserMessages() override { wxMessageOutput::Set(m_previous); }
    void Output(const wxString& text) override
    {
        wxString line = text;
        Stderr::Line(std::string(line.Trim().utf8_str()));
    }

private:
    wxMessageOutput* m_previous;
};
}

// Builds one parser table from the command's option groups and then its own entries. Parameters
// are matched by position, so the heights group's FOLDER, INPUT and OUTPUT come before any
// parameter that the command declares itself.
CliOptions::CliOptions(const CliCommand& command, const wxArrayString& args)
    : m_command(command), m_args(args)
{
    // An option whose value may be left out (GNU style: given only with
    // "="), which the toolkit's parser does not know: its default stands in.
    for (wxString& a : m_args)
    {
        // What follows "--" is a parameter, even a file called "--fill-voids".
        if (a == "--")
            break;
        // Just the bare word is completed. In "--fill-voids 20" the 20 is therefore not the
        // distance but a separate argument.
        if (a == "--fill-voids")
            a += "=" + std::to_string(VoidFill::kDefaultDistance);
    }
    // Declared as strings, not numbers, so that Grid can accept "native" as a resolution and
    // Number can word the complaint about a bad value.
    if (command.groups & kGridGroup)
        for (const char* name : kGridOptions)
            m_entries.push_back({wxCMD_LINE_OPTION, nullptr, name, "the grid", wxCMD_LINE_VAL_STRING, 0});
    if (command.groups & kSamplesGroup)
        m_entries.push_back({wxCMD_LINE_OPTION, nullptr, "samples", "samples across", wxCMD_LINE_VAL_STRING, 0});
    if (command.groups & kExportGroup)
        for (const wxCmdLineEntryDesc& e : kExportOptions)
            m_entries.push_back(e);
    if (command.groups & kHeightsGroup)
        for (const wxCmdLineEntryDesc& e : kHeightsOptions)
            m_entries.push_back(e);
    for (const wxCmdLineEntryDesc* e = command.options; e && e->kind != wxCMD_LINE_NONE; ++e)
        m_entries.push_back(*e);
    // The parser reads the table up to this entry, so it goes in last, and data() is taken only
    // afterwards, as a later push_back could move the table.
    m_entries.push_back({wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0});
    m_parser.SetDesc(m_entries.data());
}

CliOptions::~CliOptions() = default;

// Looks at the raw arguments without the parser, so help can be given even when required options
// are missing. It doesn't know which words are values: "--help" after an option that takes one
// counts too.
bool CliOptions::WantsHelp(const wxArrayString& args)
{
    for (const wxString& a : args)
    {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

// Finds an option or switch by its exact name, without dashes. Parameters have no name, and an
// entry without a short name is passed over in a short search.
const wxCmdLineEntryDesc* CliOptions::Entry(const wxString& name, bool shortName) const
{
    for (const wxCmdLineEntryDesc& e : m_entries)
    {
        const char* n = shortName ? e.shortName : e.longName;
        if (e.kind != wxCMD_LINE_PARAM && e.kind != wxCMD_LINE_NONE && n && name == n)
            return &e;
    }
    return nullptr;
}

// Walks the arguments before the parser sees them, stepping over option values, and reports the
// first option that comes up again.
bool CliOptions::CheckNothingTwice() const
{
    std::set<std::string> seen;
    for (std::size_t k = 0; k < m_args.size(); ++k)
    {
        const wxString& a = m_args[k];
        if (a == "--")
            break;
        // "-5" and "-.5" are skipped as values and a lone "-" as a file, while "-q" goes on to be
        // looked up.
        const bool isLong = a.StartsWith("--");
        // A negative number is a value, not an option.
        if (!isLong && !(a.length() >= 2 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.'))
            continue;
        // "--top=46" is looked up as "top", and "-q" as "q".
        const wxCmdLineEntryDesc* e = isLong ? Entry(a.Mid(2).BeforeFirst('='), false) : Entry(a.Mid(1, 1), true);
        if (!e)
            continue;   // the parser says what is wrong with it
        // "--top=46" carries its value, while "--top 46" leaves it in the next argument, which
        // must be skipped so that it isn't taken for an option itself.
        const bool valueAttached = isLong ? a.Contains("=") : a.length() > 2;
        if (e->kind == wxCMD_LINE_OPTION && !valueAttached)
            ++k;   // its value follows
        // Keyed by the long name, so "-q" and "--quiet" count as the same option. Every option in
        // the table therefore needs a long name, even if it has a short one.
        if (!seen.insert(e->longName).second)
        {
            UsageError(wxString::Format("--%s is given twice; give it once", e->longName));
            return false;
        }
    }
    return true;
}

bool CliOptions::Parse()
{
    if (!CheckNothingTwice())
        return false;
    // The parser wants an array of writable wide strings with the program's name first. All
    // strings are stored before any pointer is taken, since a growing vector may move them.
    std::vector<std::wstring> storage{std::wstring(wxString(CliCommands::kProgram).wc_str())};
    for (const wxString& a : m_args)
        storage.push_back(std::wstring(a.wc_str()));
    std::vector<wxChar*> argv;
    for (std::wstring& a : storage)
        argv.push_back(&a[0]);
    m_parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
    // On Windows the toolkit also takes "/" as the start of an option by default, which would make
    // one of a path such as "/tiles".
    m_parser.SetSwitchChars("-");
    m_parser.EnableLongOptions();
    ParserMessages messages;
    // False keeps the parser from printing its own usage; its error messages still come out
    // through `messages`. Any result but 0 means the line wasn't accepted.
    if (m_parser.Parse(false) == 0)
        return true;
    Stderr::Line(std::string(wxString::Format("run '%s %s --help' for its options", CliCommands::kProgram,
                                              m_command.name).utf8_str()));
    return false;
}

// An option that wasn't given is a success and leaves `value` alone, so the caller puts the
// default there first. The decimal mark is a point in every locale: "45.5" is read, while "45,5"
// is refused.
bool CliOptions::Number(const char* name, double& value) const
{
    wxString text;
    if (!m_parser.Found(name, &text))
        return true;
    if (!text.ToCDouble(&value))
    {
        UsageError(wxString::Format("--%s needs a number, not '%s'", name, text));
        return false;
    }
    return true;
}

// A non-null `resolution` is the default that makes --resolution optional, and a non-null `native`
// lets the command accept "native". `*native` is only ever set to true here, so the caller must
// start it at false. `grid` is assigned only when everything was accepted.
bool CliOptions::Grid(GridGeometry& grid, const double* resolution, bool* native) const
{
    wxString resolutionText;
    if (native && m_parser.Found("resolution", &resolutionText) && resolutionText == "native")
    {
        // The tiles' own lattice: a step of 1 stands in until it is found.
        *native = true;
        // Static because `resolution` still points to it after this block ends.
        static const double kOne = 1;
        resolution = &kOne;
    }
    // --samples=N stands for --resolution: the step that puts N samples
    // across the wider span, once the bounds are read.
    long samples = 0;
    // Takes is asked first because the toolkit's parser asserts when asked for an option that
    // isn't in its table.
    const bool bySamples = Takes("samples") && m_parser.Found("samples");
    if (bySamples && m_parser.Found("resolution"))
    {
        UsageError("give --resolution or --samples, not both");
        return false;
    }
    // At least 2, because the step below divides by samples - 1.
    if (bySamples && !WholeNumber("samples", 2, LONG_MAX, samples))
        return false;
    // In the order of kGridOptions.
    double values[5] = {0, 0, 0, 0, resolution ? *resolution : 0};
    for (const char* name : kGridOptions)
        if (!m_parser.Found(name) && !((resolution || bySamples) && std::string(name) == "resolution"))
        {
            UsageError(wxString::Format("--%s is needed; run '%s %s --help'", name, CliCommands::kProgram,
                                        m_command.name));
            return false;
        }
    // Index 4 is the resolution. With "native" its text is no number, so it isn't read and the 1
    // stays; with --samples it is absent, and its value is worked out below.
    for (int k = 0; k < 5; ++k)
        if (!(k == 4 && native && *native) && !Number(kGridOptions[k], values[k]))
            return false;
    // Bounds off the globe are a typing error, and far enough off one they
    // make counts and tile names that no arithmetic here can hold.
    for (int k = 0; k < 4; ++k)
    {
        // In kGridOptions, 0 and 2 are top and bottom, while 1 and 3 are left and right.
        const bool latitude = k == 0 || k == 2;
        const double v = values[k];
        if (latitude ? !LatitudeOnGlobe(v) : !LongitudeOnGlobe(v))
        {
            GridGeometry::ReportInvalid(m_command.name, wxString::Format("--%s (%s): %s", kGridOptions[k],
                                                                         ShortestText(v),
                                                                         latitude ? "latitudes lie between -90 and 90."
                                                                                  : "longitudes lie between -540 and 540."));
            return false;
        }
    }
    // Both ends of the span get a sample. With top 46, bottom 45, left 6, right 8 and 201 samples,
    // the wider span is 2 degrees and the step 2 / 200 = 0.01.
    if (bySamples)
        values[4] = std::max(std::fabs(values[0] - values[2]), std::fabs(values[3] - values[1])) / (samples - 1);
    // The options run top, left, bottom, right, but GridGeometry takes top, bottom, left, right,
    // hence the order 0, 2, 1, 3.
    grid = GridGeometry(values[0], values[2], values[1], values[3], values[4]);
    return true;
}

// Both limits are included. As in Number, an absent option succeeds and leaves `value` as it was.
// A number too large for a long fails in ToLong and gets the same message as one out of range.
bool CliOptions::WholeNumber(const char* name, long lo, long hi, long& value, const char* what) const
{
    wxString text;
    if (!m_parser.Found(name, &text))
        return true;
    long number = 0;
    if (text.ToLong(&number) && number >= lo && number <= hi)
    {
        value = number;
        return true;
    }
    // LONG_MAX stands for no upper limit and isn't shown: "--samples=1" gives "--samples must be a
    // whole number of at least 2, not '1'".
    const wxString range = hi == LONG_MAX ? wxString::Format("of at least %ld", lo)
                                          : wxString::Format("from %ld to %ld", lo, hi);
    UsageError(wxString::Format("--%s %s %s, not '%s'", name,
                                what ? wxString("takes ") + what : wxString("must be a whole number"), range, text));
    return false;
}

// Accepts only the exact spelling, case included, and leaves `value` alone when the option is
// absent or refused. The list for the message is gathered along the way and is complete once no
// choice has matched.
bool CliOptions::Choice(const char* name, std::initializer_list<const char*> choices, wxString& value) const
{
    wxString text;
    if (!m_parser.Found(name, &text))
        return true;
    wxString listed;
    std::size_t k = 0;
    for (const char* choice : choices)
    {
        if (text == choice)
        {
            value = text;
            return true;
        }
        // Two choices are joined as "a or b", three as "a, b, c"; the message's wording below
        // differs to suit.
        listed += (k == 0 ? "" : k + 1 == choices.size() ? (choices.size() == 2 ? " or " : ", ") : ", ") +
                  wxString(choice);
        ++k;
    }
    UsageError(choices.size() == 2 ? wxString::Format("--%s must be %s, not '%s'", name, listed, text)
                                   : wxString::Format("--%s must be one of %s; not '%s'", name, listed, text));
    return false;
}

// Returns the first in the order of kGridOptions, not of the command line: "--right=8 --top=46"
// gives "top". The command must take the grid group, or the parser would be asked for options it
// doesn't have.
const char* CliOptions::AnyGridOption() const
{
    for (const char* name : kGridOptions)
        if (m_parser.Found(name))
            return name;
    return nullptr;
}

// Prints at once and returns the status, so that a caller can report and return in one statement.
// The readings above ignore the status and return false; the message is already out by then, so
// their caller needn't add one.
ExitStatus CliOptions::UsageError(const wxString& message) const
{
    Stderr::Line(std::string(message.utf8_str()));
    return ExitStatus::Usage;
}
