/* The save-state slots the script runner loads. */
#ifndef ORVANE_HOST_SCRIPT_SAVES_LINK_H
#define ORVANE_HOST_SCRIPT_SAVES_LINK_H

#include "host/saves/savestate.h"

#endif
