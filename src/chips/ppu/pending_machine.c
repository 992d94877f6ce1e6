/* Replaced when the machine core's DMA unit lands: it owns the tag. */
#include "chips/ppu/pending_machine.h"

uint8_t g_write_source_tag;
