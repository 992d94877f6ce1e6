/* SPC700 instruction trace: a ring of the last 65,536 opcodes, dumped when the
 * processor halts. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/apu/spc/spc700.h"
#include "platform/posix/env_switches.h"

/* Records each program counter and opcode in a ring whose 16-bit position wraps by itself, while a
   separate count stops at 65,536. The on/off state is read from the environment at the first query
   and kept until it is set again. A halt prints the ring oldest first and empties the count. */
typedef struct SpcTraceEntry {
    uint16_t pc;
    uint8_t opcode;
} SpcTraceEntry;

static SpcTraceEntry g_ring[65536];
static uint16_t g_pos;
static uint32_t g_count;
static int g_enabled = -1;

int spc_trace_enabled(void)
{
    if (g_enabled < 0)
        g_enabled = plat_env_switch("ORVANE_SPC_TRACE") != NULL;
    return g_enabled;
}

void spc_trace_set_enabled(int on)
{
    g_enabled = on < 0 ? -1 : (on != 0);
    g_pos = 0;
    g_count = 0;
}

void spc_trace_record(uint16_t pc, uint8_t opcode)
{
    g_ring[g_pos].pc = pc;
    g_ring[g_pos].opcode = opcode;
    g_pos++;
    if (g_count < 65536)
        g_count++;
}

void spc_trace_halt(uint16_t pc, uint8_t opcode)
{
    const char *name = opcode == 0xEF ? "SLEEP" : opcode == 0xFF ? "STOP" : "other";
    fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", pc, opcode, name,
            g_count);
    /* The subtraction wraps: position 2 with 5 entries starts at slot 65533, and a full ring
       starts at the position itself. */
    uint16_t start = (uint16_t)(g_pos - g_count);
    for (uint32_t k = 0; k < g_count; k++) {
        const SpcTraceEntry *e = &g_ring[(uint16_t)(start + k)];
        fprintf(stderr, "[spc] %04x: %02x\n", e->pc, e->opcode);
    }
    g_count = 0;
}
