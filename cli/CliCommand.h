#ifndef KV_CLI_COMMAND_H
#define KV_CLI_COMMAND_H

#include <wx/cmdline.h>

class CliOptions;

/// Exit statuses of kestrome-cli.
enum class ExitStatus
{
    Ok = 0,          ///< everything written
    Failed = 1,      ///< a conversion failed (the others are still done)
    Usage = 2,       ///< the command line was wrong
    Signalled = 3,   ///< stopped by a signal: the program exits with 128 + the signal
};

/// Options that several commands share, added to a command's own.
enum CliOptionGroup : unsigned
{
    kNoOptionGroup = 0,
    /// The grid: --top, --left, --bottom, --right and --resolution.
    kGridGroup = 1u << 0,
    /// --samples=N: with the grid's bounds, the step that puts N samples
    /// across the wider span, instead of --resolution.
    kSamplesGroup = 1u << 1,
    /// What an export writes and how: --heightmap, --fill-voids, -q, --no-fsync.
    kExportGroup = 1u << 2,
    /// Heights at points: --interpolation, --tile-memory, --no-fsync.
    kHeightsGroup = 1u << 3,
};

/// One command of kestrome-cli: its words and options, and what runs it.
/// A command is a file of its own (cli/<Name>Command.cpp) that defines one
/// of these, and a row of the table in CliCommands.cpp.
struct CliCommand
{
    /// The word after the program's name: "tile".
    const char* name;
    /// One line for the program's --help.
    const char* summary;
    /// Its forms, after "kestrome-cli <name> ": one per line; a form too
    /// long for one line has "\t" where it goes on in the next. "{formats}"
    /// stands for the output formats' names, "csv|warray".
    const char* forms;
    /// The command's --help after its forms: what it does and its options.
    const char* help;
    /// The option groups it takes besides its own (CliOptionGroup values).
    unsigned groups;
    /// Its own options and parameters, ended by a wxCMD_LINE_NONE entry.
    const wxCmdLineEntryDesc* options;
    /// Runs it on a parsed command line.
    ExitStatus (*run)(CliOptions& options);
};

namespace CliCommands
{
/// The program's name in reports and usage texts.
inline constexpr const char* kProgram = "kestrome-cli";
/// Every command, in the order the usage lists them, ended by a null.
extern const CliCommand* const kAll[];
/// The command called `name`, or null.
const CliCommand* Find(const char* name);

/// The program's --help.
wxString ProgramUsage();
/// A command's --help.
wxString CommandUsage(const CliCommand& command);
}

#endif
