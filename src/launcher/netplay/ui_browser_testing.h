/* Test access to the process-wide state of the lobby browser, mode and
 * sign-in pages: the once-per-process first browser draw and the timers of
 * the saved sign-in and of the browser sign-in. */
#ifndef ORVANE_LAUNCHER_NETPLAY_UI_BROWSER_TESTING_H
#define ORVANE_LAUNCHER_NETPLAY_UI_BROWSER_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the first browser draw and both sign-in timers. */
void pvs_netplay_browser_reset_process_state(void);

#ifdef __cplusplus
}
#endif
#endif
