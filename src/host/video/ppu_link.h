/* Picture-processor entry points the video output calls. */
#ifndef ORVANE_HOST_VIDEO_PPU_LINK_H
#define ORVANE_HOST_VIDEO_PPU_LINK_H

#include "chips/ppu/ppu.h"

#endif
