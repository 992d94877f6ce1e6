/* Saves, run-ahead and rewind entry points the hotkeys call. */
#ifndef ORVANE_HOST_INPUT_SAVES_LINK_H
#define ORVANE_HOST_INPUT_SAVES_LINK_H

#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"

#endif
