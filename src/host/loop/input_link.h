/* Keyboard and gamepad entry points the event pump calls. */
#ifndef ORVANE_HOST_LOOP_INPUT_LINK_H
#define ORVANE_HOST_LOOP_INPUT_LINK_H

#include "host/input/input.h"

#endif
