/* Picture-processor entry points the interpreter-only body calls. */
#ifndef ORVANE_CORE_BRIDGE_PPU_LINK_H
#define ORVANE_CORE_BRIDGE_PPU_LINK_H

#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"

#endif
