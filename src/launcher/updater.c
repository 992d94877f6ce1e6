/* Start-up updater: not built yet; it never checks and never changes files. */
#include "launcher/launcher_services.h"

void updater_check_on_start(const char *version)
{
    (void)version;
}

int updater_get_check_on_start(void)
{
    return 1;
}

int updater_set_check_on_start(int on)
{
    (void)on;
    return 0;
}
