// Ctrl+C and SIGTERM as a Cancel.
#include "CliSignals.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> g_received{0};

extern "C" void OnSignal(int signal)
{
    g_received.store(signal);
    std::signal(signal, SIG_DFL);   // a second one is not caught
}
}

void CliSignals::Install()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);   // the terminal went: as a SIGTERM
}

int CliSignals::Received()
{
    return g_received.load();
}
