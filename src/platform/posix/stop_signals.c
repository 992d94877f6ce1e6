/*
 * Replaces the actions for SIGINT and SIGTERM with a handler that reports the signal and ends the
 * program, then restores them. The begin call keeps the old actions in g_kept and sets
 * g_installed, so a repeated begin changes nothing, not even the callback, and an end without a
 * begin returns at once.
 */
#include "platform/posix/stop_signals.h"

#include <signal.h>
#include <string.h>

static const int k_stop_signals[] = {SIGINT, SIGTERM};
#define STOP_SIGNAL_COUNT (sizeof k_stop_signals / sizeof k_stop_signals[0])

static struct sigaction g_kept[STOP_SIGNAL_COUNT];
static int g_installed;
static PlatStopSay volatile g_say;

static void end_at_once(int sig)
{
    PlatStopSay say = g_say;
    if (say)
        say(sig);
    /* The default action, taken when the handler returns (the signal is
     * held until then): the program ends as killed by it. */
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, NULL);
    raise(sig);
}

void plat_stop_signals_begin(PlatStopSay say)
{
    if (g_installed)
        return;
    /* Set before the handlers go in, since a signal may arrive right after the first sigaction. */
    g_say = say;
    for (size_t i = 0; i < STOP_SIGNAL_COUNT; i++) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = end_at_once;
        sigemptyset(&sa.sa_mask);
        /* Blocks both signals while the handler runs, so neither can interrupt say. */
        for (size_t j = 0; j < STOP_SIGNAL_COUNT; j++)
            sigaddset(&sa.sa_mask, k_stop_signals[j]);
        sigaction(k_stop_signals[i], &sa, &g_kept[i]);
    }
    g_installed = 1;
}

const char *plat_stop_signal_name(int sig)
{
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a stop signal";
}

void plat_stop_signals_end(void)
{
    if (!g_installed)
        return;
    for (size_t i = 0; i < STOP_SIGNAL_COUNT; i++)
        sigaction(k_stop_signals[i], &g_kept[i], NULL);
    g_installed = 0;
}
