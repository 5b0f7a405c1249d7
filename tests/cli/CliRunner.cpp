// Running the built kestrome-cli as a user runs it.
#include "CliRunner.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// `storage` owns the characters that the returned pointers lead to, so it must outlive the call to
// execv and stay unchanged until then. The pointers are taken once `storage` is full, since
// growing it would move the strings.
std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& storage)
{
    storage.assign(1, KESTROME_CLI_PATH);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// An exit with 2 gives 2, and an end by SIGINT (2) gives 130, as a shell reports it. The program
// itself exits with 128 + the signal when it stops in order, so the number alone does not tell the
// two apart.
int Status(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Waits for the program to end: its exit status and its peak memory.
void Reap(pid_t pid, CliRun& run)
{
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    run.status = Status(raw);
    run.peakKilobytes = usage.ru_maxrss;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& outputFile)
{
    RunSetup setup;
    setup.stdoutPath = outputFile;
    return RunCli(args, setup);
}

CliRun RunCli(const std::vector<std::string>& args, const RunSetup& setup)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(args, storage);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    // Everything up to execv in this branch changes the child alone: its folder, environment and
    // memory limit do not touch the tests' process.
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int in = open(setup.stdinPath.empty() ? "/dev/null" : setup.stdinPath.c_str(), O_RDONLY);
        dup2(in, 0);
        if (!setup.workingFolder.empty() && chdir(setup.workingFolder.c_str()) != 0)
            _exit(126);
        if (setup.stdoutPath.empty())
            dup2(out[1], 1);
        else
        {
            const int fd = open(setup.stdoutPath.c_str(), setup.stdoutFlags, 0644);
            dup2(fd, 1);
        }
        // putenv keeps the pointer it is given; the strings in `setup` last until execv copies the
        // environment.
        for (const std::string& setting : setup.environment)
            putenv(const_cast<char*>(setting.c_str()));
        if (setup.addressSpace)
        {
            const rlimit limit{setup.addressSpace, setup.addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        execv(argv[0], argv.data());
        // _exit leaves the buffers and exit handlers copied from the tests' process alone; exit
        // would flush and run them a second time.
        _exit(127);
    }
    // While the parent holds a writing end, its read would never see the end of the pipe.
    close(out[1]);
    close(err[1]);
    CliRun run;
    // Both pipes are watched at once: reading one to its end first would block for good if the
    // program filled the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[65536];
    while (open > 0)
    {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int k = 0; k < 2; ++k)
        {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0)
                sinks[k]->append(buffer, n);
            else
            {
                close(fds[k].fd);
                // poll passes over a negative descriptor, so the finished pipe keeps its slot and
                // `fds` and `sinks` still match by index.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    Reap(pid, run);
    return run;
}

// The outputs go to files, so the program cannot stall on a full pipe while the test does
// something else. `folder` must exist.
CliProcess StartCli(const std::vector<std::string>& args, const std::string& folder)
{
    CliProcess p;
    p.outPath = folder + "/cli.out";
    p.errPath = folder + "/cli.err";
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(args, storage);
    p.pid = fork();
    if (p.pid == 0)
    {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(open(p.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(p.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return p;
}

CliRun Wait(const CliProcess& process)
{
    int raw = 0;
    // The files are read after the process has ended, when they are complete.
    waitpid(process.pid, &raw, 0);
    CliRun run;
    run.status = Status(raw);
    run.out = ReadAll(process.outPath);
    run.err = ReadAll(process.errPath);
    return run;
}

CliRun RunCliOnTerminal(const std::vector<std::string>& args)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(args, storage);
    int master = -1;
    // The child gets the terminal as its standard input, output and error, so `out` holds both
    // outputs and `err` stays empty.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        execv(argv[0], argv.data());
        _exit(127);
    }
    CliRun run;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            run.out.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;   // EIO once the program has ended
    }
    close(master);
    Reap(pid, run);
    return run;
}
