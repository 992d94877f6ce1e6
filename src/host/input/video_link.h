/* Video and main-loop entry points the hotkeys call. */
#ifndef ORVANE_HOST_INPUT_VIDEO_LINK_H
#define ORVANE_HOST_INPUT_VIDEO_LINK_H

#include "host/loop/desktop_loop.h"
#include "host/pacer/frame_blend.h"
#include "host/video/video_output.h"

#endif
