/* The update question answered from the environment, for the updater's
 * start-up tests: ORVANE_TEST_UPDATE_ANSWER "yes" accepts, anything else
 * declines. Each question and warning is reported on standard error. */
#include "launcher/updater.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int updater_ask(const char *latest, const char *installed)
{
    const char *answer = getenv("ORVANE_TEST_UPDATE_ANSWER");
    int yes = answer && strcmp(answer, "yes") == 0;
    fprintf(stderr, "[update-test] asked: %s over %s, answer %s\n", latest, installed, yes ? "yes" : "no");
    return yes;
}

void updater_warn_failed(const char *reason)
{
    fprintf(stderr, "[update-test] warned: The update failed: %s\n", reason);
}

void updater_warn_not_started(void)
{
    fputs("[update-test] warned: The updater could not be started. The game will run as is.\n", stderr);
}
