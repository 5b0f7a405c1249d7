// kestrome-cli: the exports of Kestrome from scripts, pipelines and servers,
// with no display. It links the core library only.
#include <cstdio>
#include <cstring>
#include <new>

#include <wx/init.h>
#include <wx/log.h>

#include "CliCommand.h"
#include "CliLog.h"
#include "CliOptions.h"
#include "CliSignals.h"
#include "KestromeVersion.h"
#include "Stderr.h"
#include "platform/kvPlatform.h"

namespace
{
int Status(ExitStatus status)
{
    return status == ExitStatus::Signalled ? 128 + CliSignals::Received() : static_cast<int>(status);
}

// Writes `text` on the standard output; a standard output that cannot take
// it (a full disk, a closed pipe) is a failure, said as one.
int Print(const wxString& text)
{
    std::fputs(text.utf8_str(), stdout);
    return Status(Stderr::FlushStandardOutput() ? ExitStatus::Ok : ExitStatus::Failed);
}

int Run(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs(CliCommands::ProgramUsage().utf8_str(), stderr);
        return Status(ExitStatus::Usage);
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0)
        return Print(CliCommands::ProgramUsage());
    if (std::strcmp(name, "--version") == 0)
        return Print(wxString::Format("%s (Kestrome) %s\n", CliCommands::kProgram, KESTROME_VERSION));
    const CliCommand* command = CliCommands::Find(name);
    if (!command)
    {
        Stderr::Line(std::string("unknown command '") + name + "'; run '" + CliCommands::kProgram + " --help'");
        return Status(ExitStatus::Usage);
    }

    wxArrayString args;
    for (int k = 2; k < argc; ++k)
        args.Add(kvPlatform::PathArgument(argv[k]));
    if (CliOptions::WantsHelp(args))
        return Print(CliCommands::CommandUsage(*command));
    CliOptions options(*command, args);
    if (!options.Parse())
        return Status(ExitStatus::Usage);
    CliSignals::Install();
    return Status(command->run(options));
}
}

int main(int argc, char** argv)
{
    kvPlatform::OpenClosedStandardFiles();
    kvPlatform::ShareMemoryArenas();
    // The toolkit gets the program's name only: it would convert the
    // arguments by the locale, and they are paths, converted here as bytes.
    int toolkitArgc = 1;
    wxInitializer initializer(toolkitArgc, argv);
    if (!initializer.IsOk())
    {
        std::fprintf(stderr, "%s: cannot start the toolkit\n", CliCommands::kProgram);
        return Status(ExitStatus::Failed);
    }
    kvPlatform::UseBytePaths();
    CliLog log;
    // Installed for the whole run and taken back before the toolkit's own
    // clean-up, which would otherwise delete it.
    struct ActiveLog
    {
        explicit ActiveLog(wxLog* log) { wxLog::SetActiveTarget(log); }
        ~ActiveLog() { wxLog::SetActiveTarget(nullptr); }
    } active(&log);
    wxLog::SetTimestamp(wxString());

    int status;
    try
    {
        status = Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // Memory ran out where no command could say what it lacked for (its
        // plan, before any job): the whole command is named, with nothing
        // more asked of the heap. What was under way was unwound, its
        // unfinished outputs removed.
        std::fprintf(stderr, "%s: Error: Not enough memory to run:", CliCommands::kProgram);
        for (int k = 0; k < argc; ++k)
        {
            std::fputc(' ', stderr);
            std::fputs(argv[k], stderr);
        }
        std::fputc('\n', stderr);
        status = Status(ExitStatus::Failed);
    }
    std::fflush(stdout);
    return status;
}
