/* The host log. */
#ifndef ORVANE_HOST_AUDIO_LOG_LINK_H
#define ORVANE_HOST_AUDIO_LOG_LINK_H

#include "host/loop/host_log.h"

#endif
