/* The settings writer the shut-down calls. */
#ifndef ORVANE_HOST_LOOP_CONFIG_LINK_H
#define ORVANE_HOST_LOOP_CONFIG_LINK_H

#include "host/config/config.h"

#endif
