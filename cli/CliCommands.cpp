// The command table, and the usage texts made from it.
#include "CliCommand.h"

#include <cstring>

#include "export/ExportFormat.h"

// Each command is defined in a file of its own.
extern const CliCommand kTileCommand;
extern const CliCommand kGridCommand;
extern const CliCommand kMissingCommand;
extern const CliCommand kPreviewCommand;
extern const CliCommand kPointsCommand;
extern const CliCommand kGpxCommand;
extern const CliCommand kProfileCommand;
extern const CliCommand kServeCommand;
extern const CliCommand kFetchCommand;
extern const CliCommand kContourCommand;
extern const CliCommand kReliefCommand;

// A command declared above but left out here would still link, yet Find would not know it and the
// usage would not list it. The loops carry no count, so the null must stay last.
const CliCommand* const CliCommands::kAll[] = {
    &kTileCommand,
    &kGridCommand,
    &kMissingCommand,
    &kPreviewCommand,
    &kPointsCommand,
    &kGpxCommand,
    &kProfileCommand,
    &kContourCommand,
    &kReliefCommand,
    &kServeCommand,
    &kFetchCommand,
    nullptr,
};

// The match is exact and case-sensitive: "Grid" or "gri" finds nothing. `name` must not be null,
// as strcmp reads it.
const CliCommand* CliCommands::Find(const char* name)
{
    for (const CliCommand* const* c = kAll; *c; ++c)
        if (std::strcmp((*c)->name, name) == 0)
            return *c;
    return nullptr;
}

namespace
{
// Fills the placeholders of a command's forms and help; a text without any comes back unchanged.
// The texts are read as UTF-8 whatever the locale.
wxString Expand(const char* text)
{
    wxString expanded = wxString::FromUTF8(text);
    expanded.Replace("{formats}", ExportFormatNames("|"));
    // The heights group's options, as every command that takes it lists them.
    expanded.Replace("{heights}",
                     "      --interpolation=nearest|cubic   the nearest sample, or a cubic convolution of\n"
                     "                         the 16 around the point, instead of the bilinear height\n"
                     "      --tile-memory=MB   megabytes of tiles kept in memory (128 by default)\n"
                     "      --no-fsync         do not wait for the disk before putting the file in place\n"
                     "  -h, --help             show this help and exit\n");
    return expanded;
}

// A command's forms, each after its own prefix ("  kestrome-cli grid "), a
// form's continuation lines lined up under its first word.
wxString Forms(const CliCommand& command, const wxString& firstPrefix, const wxString& laterPrefix)
{
    wxString text;
    wxString prefix = firstPrefix;
    // The '\0' turns off wxSplit's escape character, a backslash by default, which would otherwise
    // join two forms.
    for (const wxString& form : wxSplit(Expand(command.forms), '\n', '\0'))
    {
        // The head's length sets the indent of continuation lines: "  kestrome-cli grid " is 20
        // characters, so each "\t" becomes a line break and 20 spaces.
        const wxString head = prefix + CliCommands::kProgram + " " + command.name + " ";
        wxString line = form;
        line.Replace("\t", "\n" + wxString(' ', head.length()));
        text += head + line + "\n";
        // From the second form on. CommandUsage passes "Usage: " and "   or: ", both 7 wide, so
        // the program's names line up.
        prefix = laterPrefix;
    }
    return text;
}
}

wxString CliCommands::ProgramUsage()
{
    wxString usage = "Usage:\n";
    // Both prefixes are the same here because "Usage:" already has a line of its own.
    for (const CliCommand* const* c = kAll; *c; ++c)
        usage += Forms(**c, "  ", "  ");
    usage += "\nConverts elevation tiles (SRTM .hgt, .hgt.zip, .hgt.gz; NASADEM; Copernicus and any\n"
             "GeoTIFF in latitude and longitude) as the Kestrome window does, byte for byte.\n"
             "The output's extension decides the format:\n";
    // The table holds extensions without their dot. The name is padded to 9 characters, so ".csv"
    // gets 5 spaces; a longer one would push its title out of line rather than be cut.
    for (const ExportFormatInfo* f = ExportFormatsBegin(); f != ExportFormatsEnd(); ++f)
        usage += wxString::Format("  %-9s%s\n", "." + wxString(f->extension), f->title);
    usage += "\nCommands:\n";
    for (const CliCommand* const* c = kAll; *c; ++c)
        usage += wxString::Format("  %-9s%s\n", (*c)->name, (*c)->summary);
    usage += wxString::Format("\nRun '%s COMMAND --help' for a command's options.\n", kProgram);
    usage += "  -h, --help     show this help and exit\n"
             "      --version  show the version and exit\n"
             "\n"
             "Exit status: 0 when everything was written, 1 when a conversion failed,\n"
             "2 for a usage error, 130 after Ctrl+C and 143 after SIGTERM.\n";
    return usage;
}

wxString CliCommands::CommandUsage(const CliCommand& command)
{
    // Forms ends its last line itself, so this line break makes the blank line before the help.
    return Forms(command, "Usage: ", "   or: ") + "\n" + Expand(command.help);
}
