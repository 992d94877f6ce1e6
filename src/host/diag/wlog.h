/* Write logs of recompiled code: the call trace of work-RAM writes
 * (ORVANE_WLOG) and the address-range log with its halt (ORVANE_WLOG_ADDR). */
#ifndef ORVANE_HOST_DIAG_WLOG_H
#define ORVANE_HOST_DIAG_WLOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exit status of the address-range log's halt. */
#define WLOG_HALT_EXIT_STATUS 42

void wlog_init(void);
int wlog_active(void);
void wlog_enter_call(const char *name);
void wlog_write(uint8_t bank, uint16_t addr, uint32_t value, int width);
void wlog_exit_call(void);

void wlog_addr_init(void);
void wlog_addr_write(uint8_t bank, uint16_t addr, uint32_t value, int width, const char *tag);

/* One write of recompiled code offered to both logs (the bus's write-log
 * hook): the call trace while it traces, the address-range log. */
void wlog_bus_write(uint8_t bank, uint16_t addr, uint32_t value, int width);

/* Closes the files and forgets the switches (tests). */
void wlog_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
