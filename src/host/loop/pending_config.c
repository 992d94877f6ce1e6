/* Replaced when the settings unit lands: writes nothing. */
#include "host/loop/pending_config.h"

int WriteConfigFile(const char *path)
{
    (void)path;
    return 0;
}
