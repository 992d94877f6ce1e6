/* The audio diagnostics log the sound module reports to. */
#ifndef ORVANE_CHIPS_APU_DIAG_LINK_H
#define ORVANE_CHIPS_APU_DIAG_LINK_H

#include "core/diag/audio_log.h"

#endif
