/* Replaced when run-ahead lands: run-ahead off. */
#include "chips/apu/pending_host.h"

int runahead_active(void) { return 0; }
