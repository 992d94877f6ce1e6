/* A polite stop (SIGINT, SIGTERM) while the program starts. From the main
 * loop on the window system turns it into a quit event, which only the loop
 * reads; a start-up step that takes long (a large file, a slow driver)
 * would keep the program running until the loop began. Between
 * plat_stop_signals_begin and plat_stop_signals_end such a signal ends the
 * program at once, as it would before the window system was started. */
#ifndef ORVANE_PLATFORM_STOP_SIGNALS_H
#define ORVANE_PLATFORM_STOP_SIGNALS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called from the signal handler before the program ends: it may make only
 * async-signal-safe calls. */
typedef void (*PlatStopSay)(int sig);

/* Keeps the actions in place for SIGINT and SIGTERM and installs the one
 * that calls say (may be null) and ends the program by the signal. */
void plat_stop_signals_begin(PlatStopSay say);
/* Puts the kept actions back. */
void plat_stop_signals_end(void);
/* "SIGINT" or "SIGTERM" (a constant text, safe in a signal handler);
 * "a stop signal" for any other. */
const char *plat_stop_signal_name(int sig);

#ifdef __cplusplus
}
#endif
#endif
