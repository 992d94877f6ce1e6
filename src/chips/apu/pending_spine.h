/* Frame-runner state the sound module reads. */
#ifndef ORVANE_CHIPS_APU_RUNTIME_LINK_H
#define ORVANE_CHIPS_APU_RUNTIME_LINK_H

#include "core/runtime/game_info.h"

#endif
