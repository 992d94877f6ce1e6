/* The write source tag the DMA unit and the replay set. */
#ifndef ORVANE_CHIPS_PPU_MACHINE_LINK_H
#define ORVANE_CHIPS_PPU_MACHINE_LINK_H

#include "core/dma/dma.h"

#endif
