/* Run-ahead state the sound pacing asks for. */
#ifndef ORVANE_CHIPS_APU_HOST_LINK_H
#define ORVANE_CHIPS_APU_HOST_LINK_H

#include "core/runtime/game_info.h"

#endif
