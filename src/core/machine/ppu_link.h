/* Picture-processor entry points the machine calls. */
#ifndef ORVANE_CORE_MACHINE_PPU_LINK_H
#define ORVANE_CORE_MACHINE_PPU_LINK_H

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"

#endif
