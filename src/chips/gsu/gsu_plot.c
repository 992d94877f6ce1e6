/* PLOT and RPIX: the two pixel caches, the bitplane screen in GSU RAM and
 * the character-address formula. */
#include "chips/gsu/gsu_internal.h"

/* Turns the colours that PLOT draws into bitplane bytes in GSU RAM and reads them back. gsu_plot
   gathers pixels of one eight-pixel row in pixel[0]; a change of position or a full row moves it
   to pixel[1], and what pixel[1] held goes to RAM first. gsu_rpix flushes both caches before it
   reads, so it sees what was plotted, while gsu_read_pixel reads RAM as it stands and charges no
   cycles. With wide_plotting set, pixels go to gsu_wide_plot and gsu_wide_read instead. */
int gsu_plane_count(const GsuState *g)
{
    static const int planes[4] = {2, 4, 4, 8};
    return planes[g->scmr & 3];
}

static int is_8bpp(const GsuState *g) { return (g->scmr & 3) == 3; }

uint32_t gsu_char_address(const GsuState *g, uint8_t x, uint8_t y)
{
    static const uint32_t columns[3] = {16, 20, 24};
    /* Bit 2 of scmr becomes bit 0 of the code and bit 5 becomes bit 1. Code 3 takes the first
       branch below, so columns is indexed with 0 to 2 only. */
    unsigned code = ((g->scmr >> 2) & 1u) | (((g->scmr >> 5) & 1u) << 1);
    uint32_t number;
    if ((g->por & 0x10) || code == 3)
        number = ((uint32_t)(y & 0x80) << 2) | ((uint32_t)((x & 0x80) | (y & 0x78)) << 1) | ((x >> 3) & 15u);
    else
        number = (uint32_t)(y >> 3) + (uint32_t)(x >> 3) * columns[code];
    /* Example with code 0, four planes and por bit 4 clear: x 20, y 10 gives number 1 + 2 * 16 =
       33, so 33 * 32 + 2 * 2 = 1060 bytes past the screen base. */
    return (uint32_t)gsu_plane_count(g) * 8u * number + (uint32_t)g->scbr * 1024u + (uint32_t)(y & 7) * 2u + 0x700000u;
}

static uint32_t plane_address(uint32_t base, int p)
{
    /* Planes lie in pairs of adjacent bytes, 16 bytes from one pair to the next: plane 5 is at
       base + 1 + 32. */
    return base + (uint32_t)(p & 1) + (uint32_t)(p / 2) * 16u;
}

static uint8_t screen_read(GsuState *g, uint32_t address24)
{
    if (!g->ram || !g->ram_size) return 0;
    return g->ram[gsu_ram_offset(g, address24)];
}

static void screen_write(GsuState *g, uint32_t address24, uint8_t value)
{
    if (g->ram && g->ram_size) g->ram[gsu_ram_offset(g, address24)] = value;
}

static void write_cache(GsuState *g, GsuPixelCache *c)
{
    uint8_t x, y;
    uint32_t base;
    int planes = gsu_plane_count(g);
    /* An empty cache costs no cycles, and its position, which may still be GSU_NO_POSITION, is not
       turned into an address. */
    if (!c->written) return;
    gsu_wait_ram_buffer(g);
    /* Undoes the packing in gsu_plot: position 325 is 10 * 32 + 5, so x is 40 and y is 10. */
    x = (uint8_t)((c->position & 31u) << 3);
    y = (uint8_t)(c->position >> 5);
    base = gsu_char_address(g, x, y);
    for (int p = 0; p < planes; p++) {
        uint8_t bits = 0;
        uint32_t at = plane_address(base, p);
        for (int i = 0; i < 8; i++) bits |= (uint8_t)(((c->colour[i] >> p) & 1u) << i);
        /* A partly plotted row must keep the other pixels already in RAM, so each plane is read
           first and costs a second cycle. */
        if (c->written != 0xFF) {
            gsu_spend(g, gsu_cycle(g));
            bits = (uint8_t)((screen_read(g, at) & ~c->written) | (bits & c->written));
        }
        gsu_spend(g, gsu_cycle(g));
        screen_write(g, at, bits);
    }
    c->written = 0;
}

/* The primary cache moves to the secondary (writing the old secondary first). */
static void push_primary(GsuState *g)
{
    write_cache(g, &g->pixel[1]);
    /* The copy takes the position along; pixel[0] keeps its own, so more pixels of the same row
       need no further push. */
    g->pixel[1] = g->pixel[0];
    g->pixel[0].written = 0;
}

void gsu_flush_pixel_caches(GsuState *g)
{
    /* The secondary holds the older pixels and goes first, so the newer ones win where both caches
       cover the same row. */
    write_cache(g, &g->pixel[1]);
    write_cache(g, &g->pixel[0]);
}

/* The colour PLOT draws, or -1 when the pixel is transparent. */
static int plot_colour(const GsuState *g, unsigned x, unsigned y)
{
    uint8_t c = g->colr;
    uint8_t seen = (is_8bpp(g) && !(g->por & 0x08)) ? c : (uint8_t)(c & 0x0F);
    /* Tested before dithering: in four-plane mode colr 0x10 counts as transparent, though its
       upper half is not zero. */
    if (!(g->por & 0x01) && seen == 0) return -1;
    /* Dithering picks a half of colr by the parity of x and y: 0x52 draws 2 where they match and 5
       where they differ. */
    if ((g->por & 0x02) && !is_8bpp(g)) c = ((x ^ y) & 1u) ? (uint8_t)(c >> 4) : (uint8_t)(c & 0x0F);
    return c;
}

void gsu_plot(GsuState *g)
{
    uint16_t x16 = g->r[1];
    uint8_t x = (uint8_t)x16, y = (uint8_t)g->r[2];
    int c = plot_colour(g, g->wide_plotting ? x16 : x, y);
    if (c >= 0) {
        if (g->wide_plotting) {
            gsu_wide_plot(g, x16, y, (uint8_t)c);
        } else {
            uint16_t position = (uint16_t)(((unsigned)y << 5) | (x >> 3));
            GsuPixelCache *p = &g->pixel[0];
            unsigned index = 7u - (x & 7u);
            if (position != p->position) {
                /* Must come before the new position is stored, or the old pixels would be written
                   to the new place. */
                push_primary(g);
                p->position = position;
            }
            p->colour[index] = (uint8_t)c;
            p->written |= (uint8_t)(1u << index);
            if (p->written == 0xFF) push_primary(g);
        }
    }
    /* R1 moves on for a transparent pixel too, and as a full 16-bit value although the normal path
       uses only its low byte. */
    gsu_set_reg(g, 1, (uint16_t)(x16 + 1));
}

static uint8_t read_planes(GsuState *g, uint8_t x, uint8_t y, int charge)
{
    uint32_t base = gsu_char_address(g, x, y);
    int planes = gsu_plane_count(g);
    uint8_t colour = 0;
    for (int p = 0; p < planes; p++) {
        if (charge) gsu_spend(g, gsu_cycle(g));
        colour |= (uint8_t)(((screen_read(g, plane_address(base, p)) >> (7 - (x & 7))) & 1u) << p);
    }
    return colour;
}

uint8_t gsu_read_pixel(GsuState *g, uint8_t x, uint8_t y)
{
    return read_planes(g, x, y, 0);
}

uint8_t gsu_rpix(GsuState *g)
{
    if (g->wide_plotting) return gsu_wide_read(g, g->r[1], (uint8_t)g->r[2]);
    gsu_flush_pixel_caches(g);
    return read_planes(g, (uint8_t)g->r[1], (uint8_t)g->r[2], 1);
}
