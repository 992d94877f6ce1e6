/* Settings, ROM choice and input entry points the desktop main calls. */
#ifndef ORVANE_HOST_APP_CONFIG_LINK_H
#define ORVANE_HOST_APP_CONFIG_LINK_H

#include "host/config/config.h"
#include "host/input/input.h"
#include "host/rom/rom.h"

#endif
