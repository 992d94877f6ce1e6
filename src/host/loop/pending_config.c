/* Replaced when the settings unit lands: writes nothing. */
#include "host/loop/pending_config.h"

bool WriteConfigFile(const char *path)
{
    (void)path;
    return false;
}
