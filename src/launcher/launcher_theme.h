/* The launcher's colours and metrics, for units that only pass the record on. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_THEME_H
#define ORVANE_LAUNCHER_LAUNCHER_THEME_H

#include "launcher/ui/theme.h"

#endif
