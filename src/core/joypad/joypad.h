/* Controller ports, multitap, serial reads and the auto-joypad read. */
#ifndef ORVANE_CORE_JOYPAD_JOYPAD_H
#define ORVANE_CORE_JOYPAD_JOYPAD_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SnesMachine;

/* Sum of the fields as joypad_serialize passes them: 16 + 8 + 2 + 2 + 16 + 4 + 8 + 1 + 1. Update
   it with any field change. */
#define JOYPAD_STATE_SIZE 58u

typedef struct JoypadState {
    /* Indexed by seat; 12 bits, bit 0 is shifted out first. */
    uint16_t pads[8];
    uint8_t connected[8];
    uint8_t multitap[2];
    /* Per port: 1 presents a multitap's first seat pair, 0 the second. */
    uint8_t select[2];
    uint16_t latched[8];
    /* Indexed by port, then seat pair; a port without a multitap uses pair 0. */
    uint8_t shift_count[2][2];
    uint16_t auto_read[4];
    uint8_t auto_valid;
    uint8_t pad;
} JoypadState;

extern JoypadState g_joypad;

void joypad_set_pad(int seat, uint16_t word);
void joypad_set_multitap(int port, int flag);
int joypad_port_is_multitap(int port);
int joypad_seat_count(void);
void joypad_reset(void);
void joypad_serialize(StateStream *s);
void joypad_set_select_lines(uint8_t value);
uint8_t joypad_read_io_port(void);
void joypad_latch_write(struct SnesMachine *m, uint8_t value);
uint8_t joypad_serial_read(struct SnesMachine *m, int port);
void joypad_auto_read(struct SnesMachine *m);
uint8_t joypad_read_auto_register(struct SnesMachine *m, uint16_t addr);
uint8_t joypad_reverse_bits(uint16_t word, uint16_t addr);
/* Seat a port's data line presents (line 0 D0, 1 D1), or -1. */
int joypad_data_index(int port, int line);
/* Here n is the number of bits already shifted out, so 0 asks for the first button. */
int joypad_serial_bit(struct SnesMachine *m, int port, int line, int n);

#ifdef __cplusplus
}
#endif
#endif
