/* Controller ports: pad words, multitap seats, latch, serial and auto-read. */
#include "core/joypad/joypad.h"
#include "core/machine/snes_machine.h"

JoypadState g_joypad;

/* True when either port has a multitap; the pad words then come from joypad_set_pad instead of the
   machine's pad1 and pad2. */
static int any_multitap(void) { return g_joypad.multitap[0] || g_joypad.multitap[1]; }

int joypad_port_is_multitap(int port)
{
    return port >= 0 && port < 2 && g_joypad.multitap[port] != 0;
}

int joypad_seat_count(void)
{
    /* A multitap turns one seat into four, so it adds 3: the result is 2, 5 or 8, and 8 fills the
       seat arrays exactly. */
    return 2 + (g_joypad.multitap[0] ? 3 : 0) + (g_joypad.multitap[1] ? 3 : 0);
}

static void mark_connected(void)
{
    /* Flags are only set here, never cleared, so seats gained through a multitap stay marked after
       it is removed, until joypad_reset. */
    int i, n = joypad_seat_count();
    for (i = 0; i < n && i < 8; i++) g_joypad.connected[i] = 1;
}

void joypad_set_pad(int seat, uint16_t word)
{
    if (seat < 0 || seat > 7) return;
    /* Button words are 12 bits wide. Serial bits 12 to 15 therefore read as 0. */
    g_joypad.pads[seat] = word & 0x0FFF;
}

void joypad_set_multitap(int port, int flag)
{
    uint8_t f = flag ? 1 : 0;
    if (port < 0 || port > 1 || g_joypad.multitap[port] == f) return;
    g_joypad.multitap[port] = f;
    mark_connected();
}

void joypad_reset(void)
{
    /* The multitap setting outlives a reset, so it is saved around the clearing. The select lines
       go to 0, which picks the second seat pair of a multitap until $4201 is written. */
    uint8_t tap0 = g_joypad.multitap[0], tap1 = g_joypad.multitap[1];
    JoypadState zero = {0};
    g_joypad = zero;
    g_joypad.multitap[0] = tap0;
    g_joypad.multitap[1] = tap1;
    mark_connected();
}

void joypad_serialize(StateStream *s)
{
    /* The order of these calls is the layout of the saved state; changing it makes existing states
       unreadable. */
    int i, j;
    for (i = 0; i < 8; i++) state_u16(s, &g_joypad.pads[i]);
    state_bytes(s, g_joypad.connected, 8);
    state_bytes(s, g_joypad.multitap, 2);
    state_bytes(s, g_joypad.select, 2);
    for (i = 0; i < 8; i++) state_u16(s, &g_joypad.latched[i]);
    for (i = 0; i < 2; i++)
        for (j = 0; j < 2; j++) state_u8(s, &g_joypad.shift_count[i][j]);
    for (i = 0; i < 4; i++) state_u16(s, &g_joypad.auto_read[i]);
    state_u8(s, &g_joypad.auto_valid);
    state_u8(s, &g_joypad.pad);
    /* Loaded values are forced back into the ranges the rest of the code relies on. shift_count
       needs no mask, as any count above 16 just reads as past the end. */
    if (state_stream_is_reading(s)) {
        for (i = 0; i < 8; i++) {
            g_joypad.pads[i] &= 0x0FFF;
            g_joypad.latched[i] &= 0x0FFF;
            g_joypad.connected[i] &= 1;
        }
        for (i = 0; i < 2; i++) {
            g_joypad.multitap[i] &= 1;
            g_joypad.select[i] &= 1;
        }
        g_joypad.auto_valid &= 1;
    }
}

void joypad_set_select_lines(uint8_t value)
{
    g_joypad.select[0] = (value >> 6) & 1;
    g_joypad.select[1] = (value >> 7) & 1;
}

uint8_t joypad_read_io_port(void)
{
    return (uint8_t)((g_joypad.select[0] << 6) | (g_joypad.select[1] << 7));
}

int joypad_data_index(int port, int line)
{
    int base;
    if (port < 0 || port > 1 || line < 0 || line > 1) return -1;
    if (!g_joypad.multitap[port]) {
        if (line != 0) return -1;
        if (port == 0) return 0;
        return g_joypad.multitap[0] ? 4 : 1;
    }
    base = port == 0 ? 0 : (g_joypad.multitap[0] ? 4 : 1);
    return base + line + (g_joypad.select[port] ? 0 : 2);
}

static void latch(SnesMachine *m)
{
    int i;
    /* Without a multitap the machine's words overwrite seats 0 and 1, so a joypad_set_pad on them
       lasts only until the next latch. */
    if (!any_multitap()) {
        g_joypad.pads[0] = m->pad1 & 0x0FFF;
        g_joypad.pads[1] = m->pad2 & 0x0FFF;
    }
    for (i = 0; i < 8; i++) g_joypad.latched[i] = g_joypad.pads[i];
    g_joypad.shift_count[0][0] = g_joypad.shift_count[0][1] = 0;
    g_joypad.shift_count[1][0] = g_joypad.shift_count[1][1] = 0;
    m->serial_shift1 = g_joypad.latched[0];
    m->serial_shift2 = g_joypad.latched[1];
    m->serial_count1 = m->serial_count2 = 0;
}

void joypad_latch_write(SnesMachine *m, uint8_t value)
{
    uint8_t bit = value & 1;
    /* Latches on each write of 1 and on the change from 1 to 0, which fixes the words that the
       shifts then deliver. Only a 0 after a 0 leaves the shift counts alone. */
    if (bit || bit != m->latch_strobe) latch(m);
    m->latch_strobe = bit;
}

static int group_of(int port)
{
    /* Each seat pair of a multitap has its own shift count, so switching the select line and back
       resumes where that pair stopped. */
    return (g_joypad.multitap[port] && !g_joypad.select[port]) ? 1 : 0;
}

int joypad_serial_bit(SnesMachine *m, int port, int line, int n)
{
    int seat = joypad_data_index(port, line);
    uint16_t word;
    if (seat < 0) return 0;
    /* While the strobe is high nothing shifts: a multitap answers with a fixed 0 on D0 and 1 on
       D1, and a plain pad repeats its current bit 0. */
    if (m->latch_strobe) {
        if (g_joypad.multitap[port]) return line == 0 ? 0 : 1;
        if (!any_multitap()) word = seat == 0 ? m->pad1 : (seat == 1 ? m->pad2 : g_joypad.pads[seat]);
        else word = g_joypad.pads[seat];
        return word & 1;
    }
    /* Bits 0 to 15 are the latched word, lowest bit first. Bit 16 of a multitap seat tells whether
       it is connected, and everything later reads 1. */
    if (n < 16) return (g_joypad.latched[seat] >> n) & 1;
    if (n == 16 && g_joypad.multitap[port]) return g_joypad.connected[seat] & 1;
    return 1;
}

uint8_t joypad_serial_read(SnesMachine *m, int port)
{
    int g, n;
    uint8_t v;
    if (port < 0 || port > 1) return 1;
    g = group_of(port);
    n = g_joypad.shift_count[port][g];
    /* One read clocks both data lines, so they share the count n; D0 lands in bit 0 and D1 in bit
       1. */
    v = (uint8_t)(joypad_serial_bit(m, port, 0, n) | (joypad_serial_bit(m, port, 1, n) << 1));
    if (!m->latch_strobe) {
        /* The count stops at 255, since wrapping to 0 would deliver the buttons again. */
        if (g_joypad.shift_count[port][g] < 255) g_joypad.shift_count[port][g]++;
        if (!g_joypad.multitap[port]) {
            uint8_t *count = port == 0 ? &m->serial_count1 : &m->serial_count2;
            if (*count < 16) (*count)++;
        }
    }
    return v;
}

/* Auto-read registers hold the first serial bit at the top, the mirror of the pad word: 0x0001
   becomes 0x8000. */
static uint16_t reverse16(uint16_t w)
{
    uint16_t r = 0;
    int i;
    for (i = 0; i < 16; i++)
        if (w & (1u << i)) r |= (uint16_t)(1u << (15 - i));
    return r;
}

uint8_t joypad_reverse_bits(uint16_t word, uint16_t addr)
{
    uint16_t r = reverse16(word);
    return (addr & 1) ? (uint8_t)(r >> 8) : (uint8_t)r;
}

void joypad_auto_read(SnesMachine *m)
{
    int port;
    latch(m);
    for (port = 0; port < 2; port++) {
        int d0 = joypad_data_index(port, 0);
        int d1 = joypad_data_index(port, 1);
        /* Slots 0 and 1 hold D0 of each port, slots 2 and 3 hold D1, matching the register order
           $4218, $421A, $421C, $421E. */
        g_joypad.auto_read[port] = d0 >= 0 ? reverse16(g_joypad.latched[d0]) : 0;
        g_joypad.auto_read[2 + port] =
            (g_joypad.multitap[port] && d1 >= 0) ? reverse16(g_joypad.latched[d1]) : 0;
        /* Sixteen bits count as already shifted, so the next serial read continues at bit 16. Only
           the pair selected now is moved. */
        g_joypad.shift_count[port][group_of(port)] = 16;
    }
    m->serial_count1 = m->serial_count2 = 16;
    g_joypad.auto_valid = 1;
}

uint8_t joypad_read_auto_register(SnesMachine *m, uint16_t addr)
{
    unsigned k;
    if (addr < 0x4218 || addr > 0x421F) return 0;
    /* Without a multitap the registers follow the current pad words, whether or not an auto-read
       has run. With one, they show the stored result, and 0 before the first auto-read. */
    if (!any_multitap()) {
        if (addr <= 0x4219) return joypad_reverse_bits(m->pad1 & 0x0FFF, addr);
        if (addr <= 0x421B) return joypad_reverse_bits(m->pad2 & 0x0FFF, addr);
        return 0;
    }
    if (!g_joypad.auto_valid) return 0;
    /* Two addresses share a slot: $421D gives 5 >> 1 = 2, and its odd address picks the high byte. */
    k = (addr - 0x4218) >> 1;
    return (addr & 1) ? (uint8_t)(g_joypad.auto_read[k] >> 8) : (uint8_t)g_joypad.auto_read[k];
}
