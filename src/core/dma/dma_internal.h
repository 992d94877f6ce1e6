/* Helpers the DMA unit's own files share. */
#ifndef ORVANE_CORE_DMA_DMA_INTERNAL_H
#define ORVANE_CORE_DMA_DMA_INTERNAL_H

#include <stdint.h>

#include "core/dma/dma.h"

/* The bytes at bank:addr and after it that a read gives without doing
 * anything else (work RAM, cartridge ROM or battery RAM); *run gets how many
 * (never past the bank's end). None where a read reaches a register. */
const uint8_t *dma_plain_source(const DmaBlock *d, uint8_t bank, uint16_t addr, uint32_t *run);

#endif
