/* Where an access of recompiled code goes before battery RAM and ROM are
 * considered; shared by the bus and its page table. */
#ifndef ORVANE_CORE_CPU_CPU_ROUTE_H
#define ORVANE_CORE_CPU_CPU_ROUTE_H

#include <stdint.h>

#include "core/cart/cartridge.h"

/* Sorts a bank and address into a route by ordered tests in which the first match wins: work RAM,
   I/O, boards that decode the rest through their coprocessor, then the $6000-$7FFF window of CX4
   and DSP-1 boards. */
typedef enum { ROUTE_WRAM, ROUTE_IO, ROUTE_CART, ROUTE_WINDOW, ROUTE_OTHER } Route;

static inline int cpu_route_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
static inline int cpu_route_in_window(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000; }
static inline CartMapper cpu_route_mapper(void) { return g_cart ? g_cart->mapper : 0; }

static inline Route route_of(uint8_t bank, uint16_t addr)
{
    CartMapper mp = cpu_route_mapper();
    if (bank == 0x7E || bank == 0x7F) return ROUTE_WRAM;
    if (cpu_route_system_bank(bank)) {
        if (addr < 0x2000) return ROUTE_WRAM;
        if (addr < 0x6000) return ROUTE_IO;
    }
    if (mp == CART_SUPERFX || mp == CART_SA1) return ROUTE_CART;
    if (mp == CART_CX4 && cpu_route_system_bank(bank) && cpu_route_in_window(addr)) return ROUTE_WINDOW;
    /* Masking off bank bit 7 gives the DSP-1 window to $80-$9F as well: $85 becomes $05 and
       matches, $A0 becomes $20 and does not. */
    if ((mp == CART_DSP1_LOROM || mp == CART_DSP1_HIROM) && cpu_route_system_bank(bank) &&
        cpu_route_in_window(addr) && (bank & 0x7F) < 0x20)
        return ROUTE_WINDOW;
    return ROUTE_OTHER;
}

#endif
