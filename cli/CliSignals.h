#ifndef KV_CLI_SIGNALS_H
#define KV_CLI_SIGNALS_H

/// Ctrl+C (SIGINT), SIGTERM and SIGHUP as a Cancel: the first one is remembered and
/// the work stops between rows; a second one ends the program at once, as
/// it would without this.
namespace CliSignals
{
void Install();
/// The signal that asked to stop, or 0.
int Received();
}

#endif
