#ifndef KV_CLI_COMMANDS_H
#define KV_CLI_COMMANDS_H

#include <wx/arrstr.h>
#include <wx/string.h>

class CliLog;

/// Exit statuses of kestrome-cli.
enum CliStatus
{
    kExitOk = 0,          ///< everything written
    kExitFailed = 1,      ///< a conversion failed (the others are still done)
    kExitUsage = 2,       ///< the command line was wrong
};

/// The commands, each given the arguments after its name; each returns the
/// program's exit status (128 + the signal after a Ctrl+C or SIGTERM).
namespace CliCommands
{
int Tile(const wxArrayString& args, CliLog& log);
int Grid(const wxArrayString& args, CliLog& log);
int Missing(const wxArrayString& args, CliLog& log);
int Preview(const wxArrayString& args, CliLog& log);

/// The program's name in reports and usage texts.
extern const char* const kProgram;
}

#endif
