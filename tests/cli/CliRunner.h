#ifndef KV_CLI_RUNNER_H
#define KV_CLI_RUNNER_H

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>

/// What one run of the command-line program gave back.
struct CliRun
{
    int status = -1;        ///< exit status, or 128 + the signal that ended it
    std::string out;        ///< standard output
    std::string err;        ///< standard error
    long peakKilobytes = 0; ///< the most memory the process held (RunCli only)
};

/// How a run is set up, beyond its arguments.
struct RunSetup
{
    /// Standard output goes to this file, opened with `stdoutFlags` (a path
    /// such as /dev/full, or a tile opened for reading and writing);
    /// otherwise it is captured.
    std::string stdoutPath;
    int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;
    /// NAME=value settings added to the environment (LC_ALL=de_DE.UTF-8).
    std::vector<std::string> environment;
    /// The most memory the process may map, in bytes; 0 for no limit.
    unsigned long long addressSpace = 0;
    /// Standard input comes from this file; otherwise it is empty.
    std::string stdinPath;
    /// The folder the process starts in; otherwise the tests' own.
    std::string workingFolder;
};

/// The built kestrome-cli, run with `args` as a user runs it, standard input
/// empty. Standard output goes to `outputFile` when one is given (a path
/// such as /dev/full), otherwise it is captured.
CliRun RunCli(const std::vector<std::string>& args, const std::string& outputFile = std::string());
/// The same, set up as `setup` says.
CliRun RunCli(const std::vector<std::string>& args, const RunSetup& setup);

/// The same, started in the background with both outputs captured into
/// files: Wait collects it.
struct CliProcess
{
    pid_t pid = -1;
    std::string outPath, errPath;
};
CliProcess StartCli(const std::vector<std::string>& args, const std::string& folder);
CliRun Wait(const CliProcess& process);

/// The same under a pseudo-terminal, as on a user's terminal: what the
/// terminal showed (standard output and standard error together).
CliRun RunCliOnTerminal(const std::vector<std::string>& args);

#endif
