/* Call trace and address-range write log. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/bridge/bridge.h"
#include "host/diag/diag_machine.h"
#include "host/diag/wlog.h"
#include "platform/posix/env_switches.h"

/* ---- call trace ---- */

static struct {
    /* Set on the first wlog_init, so the switches are read once and later calls return at once. */
    int init;
    FILE *out;
    int max_calls;
    int traced;          /* calls that logged at least one write */
    /* Nonzero from an accepted wlog_enter_call to the next wlog_exit_call; wlog_write ignores
       writes outside that span. */
    int tracing;
    /* Writes logged in the current call. Zero also means that the CALL header has not been printed
       yet. */
    int writes;
    char name[80];
    /* Registers captured at entry and kept until the first write prints them, because they may
       have changed by then. */
    DiagCpuRegs entry;
} g_trace;

/* Clears the record first, so a machine without a cpu_regs hook logs zeros instead of stale stack
   contents. */
static void read_regs(DiagCpuRegs *r)
{
    memset(r, 0, sizeof *r);
    const DiagMachineOps *m = diag_machine();
    if (m->cpu_regs)
        m->cpu_regs(r);
}

void wlog_init(void)
{
    if (g_trace.init)
        return;
    g_trace.init = 1;
    g_trace.max_calls = 3;
    const char *n = plat_env_switch("ORVANE_WLOG_MAXCALLS");
    /* atoi turns text that is not a number into 0, which leaves wlog_active false for good. */
    if (n && *n)
        g_trace.max_calls = atoi(n);
    const char *path = plat_env_switch("ORVANE_WLOG");
    if (path && *path)
        g_trace.out = fopen(path, "w");
}

/* False while a call is being traced, so a nested wlog_enter_call does not replace the outer
   call's name, registers or write count. */
int wlog_active(void)
{
    wlog_init();
    return g_trace.out && !g_trace.tracing && g_trace.traced < g_trace.max_calls;
}

void wlog_enter_call(const char *name)
{
    if (!wlog_active())
        return;
    g_trace.tracing = 1;
    g_trace.writes = 0;
    /* Copies the name, cut to 79 characters, so the caller's string need not outlive this call. */
    snprintf(g_trace.name, sizeof g_trace.name, "%s", name ? name : "");
    read_regs(&g_trace.entry);
}

void wlog_write(uint8_t bank, uint16_t addr, uint32_t value, int width)
{
    if (!g_trace.tracing || !g_trace.out)
        return;
    /* The header waits for the first write, so a call that writes nothing leaves no text in the
       log. */
    if (g_trace.writes == 0) {
        const DiagCpuRegs *r = &g_trace.entry;
        fprintf(g_trace.out, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", g_trace.traced,
                g_trace.name, r->a, r->x, r->y, r->m, r->xf, r->db, r->pb);
    }
    g_trace.writes++;
    /* Two hex digits per byte: value 0x12 with width 2 prints as 0012 w2. */
    fprintf(g_trace.out, "%02X:%04X=%0*X w%d\n", bank, addr, 2 * width, value, width);
}

void wlog_exit_call(void)
{
    if (!g_trace.tracing)
        return;
    g_trace.tracing = 0;
    /* A call without writes does not use up one of the max_calls places. */
    if (g_trace.writes == 0 || !g_trace.out)
        return;
    DiagCpuRegs r;
    read_regs(&r);
    fprintf(g_trace.out, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", g_trace.traced, r.a, r.x, r.y, r.m,
            r.xf, r.db);
    /* Raised after the EXIT line, so CALL and EXIT of one call carry the same number. */
    g_trace.traced++;
    fflush(g_trace.out);
}

/* ---- address-range log ---- */

static struct {
    int init;
    FILE *out;
    unsigned lo, hi;
    unsigned long cap;
    unsigned long lines;
    int state;
    int halt_on;
    /* Work-RAM offset to watch, and the smallest byte value written there that stops the program. */
    unsigned halt_offset, halt_min;
} g_addr;

void wlog_addr_init(void)
{
    if (g_addr.init)
        return;
    g_addr.init = 1;
    const char *range = plat_env_switch("ORVANE_WLOG_ADDR");
    char path[512];
    /* Takes hex bounds and a path, as in "100:1FF:out.txt". The path may contain spaces and
       colons; 511 characters leave room for the terminator. */
    if (range && sscanf(range, "%x:%x:%511[^\n]", &g_addr.lo, &g_addr.hi, path) == 3) {
        g_addr.out = fopen(path, "w");
        /* Unbuffered, so lines already logged survive a crash of the program. */
        if (g_addr.out)
            setvbuf(g_addr.out, NULL, _IONBF, 0);
    }
    const char *cap = plat_env_switch("ORVANE_WLOG_ADDR_CAP");
    /* Base 0 accepts decimal as well as 0x-prefixed values. */
    g_addr.cap = cap && *cap ? strtoul(cap, NULL, 0) : 2000000ul;
    g_addr.state = plat_env_switch("ORVANE_WLOG_STATE") != NULL;
    /* Parsed apart from the range, so the halt also works when no log file is open. */
    const char *halt = plat_env_switch("ORVANE_WLOG_ADDR_HALT");
    if (halt && sscanf(halt, "%x:%x", &g_addr.halt_offset, &g_addr.halt_min) == 2)
        g_addr.halt_on = 1;
}

static uint8_t peek(uint16_t addr)
{
    const DiagMachineOps *m = diag_machine();
    return m->peek ? m->peek(addr) : 0;
}

/* The interpreter's 24-bit PC, 0 when there is none. */
static uint32_t interp_pc(void)
{
    const DiagMachineOps *m = diag_machine();
    return m->interp_pc ? m->interp_pc() & 0xFFFFFFu : 0;
}

/* Low byte first. The second address wraps within 16 bits, so a word at FFFF takes its high byte
   from 0000. */
static uint16_t peek16(uint16_t addr) { return (uint16_t)(peek(addr) | peek((uint16_t)(addr + 1)) << 8); }

/* Appends to the current log line without ending it. p34 is a 24-bit value: bytes 00, 80, 7E at
   D+34 to D+36 print as 7E8000. */
static void write_state(FILE *f)
{
    DiagCpuRegs r;
    read_regs(&r);
    uint16_t d = r.d;
    /* Direct-page values read without touching the bus. */
    fprintf(f,
            " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X p3C=%04X "
            "p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X p56=%02X p57=%02X",
            r.a, r.x, r.y, r.s, r.d, r.db, r.m, r.xf, interp_pc(), peek((uint16_t)(d + 0x36)),
            peek16((uint16_t)(d + 0x34)), peek16((uint16_t)(d + 0x38)), peek16((uint16_t)(d + 0x3C)),
            peek16((uint16_t)(d + 0x3E)), peek((uint16_t)(d + 0x42)), peek((uint16_t)(d + 0x46)),
            peek((uint16_t)(d + 0x4A)), peek((uint16_t)(d + 0x4E)), peek((uint16_t)(d + 0x52)),
            peek((uint16_t)(d + 0x53)), peek16((uint16_t)(d + 0x54)), peek((uint16_t)(d + 0x56)),
            peek((uint16_t)(d + 0x57)));
}

static const char *function_name(void)
{
    const DiagMachineOps *m = diag_machine();
    const char *name = m->function_name ? m->function_name() : NULL;
    return name ? name : "?";
}

/* Finds which written byte, if any, lands on the watched offset, and ends the process when that
   byte is at least halt_min. */
static void check_halt(uint8_t bank, uint16_t addr, uint32_t value, int width)
{
    int32_t off = diag_wram_offset(bank, addr);
    uint8_t byte = 0;
    int hit = 0;
    if (off >= 0 && (uint32_t)off == g_addr.halt_offset) {
        byte = (uint8_t)value;
        hit = 1;
    } else if (width == 2) {
        /* A two-byte write can hit with its high half: 0x1234 written at offset 10 puts 12 at
           offset 11, so a watch on 11 compares 12. */
        int32_t off2 = diag_wram_offset(bank, (uint16_t)(addr + 1));
        if (off2 >= 0 && (uint32_t)off2 == g_addr.halt_offset) {
            byte = (uint8_t)(value >> 8);
            hit = 1;
        }
    }
    if (!hit || byte < g_addr.halt_min)
        return;
    fprintf(stderr,
            "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting for "
            "post-mortem\n",
            byte, (unsigned long)g_addr.halt_offset, (int)diag_frame(), function_name(), interp_pc());
    if (interp_recent_dump_hook)
        interp_recent_dump_hook(512, stderr);
    fflush(NULL);
    exit(WLOG_HALT_EXIT_STATUS);
}

void wlog_addr_write(uint8_t bank, uint16_t addr, uint32_t value, int width, const char *tag)
{
    wlog_addr_init();
    /* Both bounds are inclusive and compare the 16-bit address alone, so the same address matches
       in any bank. The cap stops the log but not the halt check below. */
    if (g_addr.out && addr >= g_addr.lo && addr <= g_addr.hi && g_addr.lines < g_addr.cap) {
        g_addr.lines++;
        fprintf(g_addr.out, "f%-6d %02X:%04X=%0*X w%d %s%s%s", (int)diag_frame(), bank, addr, 2 * width, value, width,
                function_name(), tag ? " via=" : "", tag ? tag : "");
        if (g_addr.state)
            write_state(g_addr.out);
        fputc('\n', g_addr.out);
    }
    /* Checked after logging, so a halting write inside the range is already in the file. */
    if (g_addr.halt_on)
        check_halt(bank, addr, value, width);
}

void wlog_bus_write(uint8_t bank, uint16_t addr, uint32_t value, int width)
{
    wlog_write(bank, addr, value, width);
    wlog_addr_write(bank, addr, value, width, NULL);
}

/* The files are closed before the records are cleared, since clearing drops their handles. It also
   clears both init flags, so the next use reads the switches again. */
void wlog_reset_for_tests(void)
{
    if (g_trace.out)
        fclose(g_trace.out);
    memset(&g_trace, 0, sizeof g_trace);
    if (g_addr.out)
        fclose(g_addr.out);
    memset(&g_addr, 0, sizeof g_addr);
}
