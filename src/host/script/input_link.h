/* Host commands the script runner runs. */
#ifndef ORVANE_HOST_SCRIPT_INPUT_LINK_H
#define ORVANE_HOST_SCRIPT_INPUT_LINK_H

#include "host/input/input.h"

#endif
