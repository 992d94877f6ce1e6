/* IPS, IPS32 and BPS appliers. Every length read from a patch is checked
 * against the patch, every sum against overflow and the output bound, and
 * every copy source against its buffer. */
#include "launcher/rom_patch.h"

#include "launcher/launcher_hash.h"

#include <stdlib.h>
#include <string.h>

/* The growing output of an IPS patch. */
typedef struct PatchOutput {
    /* output_grow may move this buffer, so records address it by offset and keep no pointer into
       it. */
    uint8_t *data;
    size_t size;
    /* At least size; the bytes between size and capacity are not initialised. */
    size_t capacity;
    /* Bounds size, not capacity, which may pass it when doubled. */
    size_t limit;
} PatchOutput;

/* An IPS patch only lists changes, so the output starts as a full copy of the source. */
static int output_start(PatchOutput *o, const uint8_t *source, size_t source_size)
{
    if (source_size > o->limit)
        return 0;
    /* An empty source still gets a non-zero capacity, because doubling 0 in output_grow would
       never reach end. */
    o->capacity = source_size ? source_size : 4096;
    o->size = source_size;
    o->data = (uint8_t *)malloc(o->capacity);
    if (!o->data)
        return 0;
    if (source_size)
        memcpy(o->data, source, source_size);
    return 1;
}

/* Makes room for [0, end): capacity doubles until it covers end, new bytes
 * are zero, the size grows to end when that is larger. */
static int output_grow(PatchOutput *o, size_t end)
{
    if (end > o->limit)
        return 0;
    if (end > o->capacity) {
        size_t cap = o->capacity;
        /* From capacity 1000 and end 5000 this goes 2000, 4000, 8000. When doubling could
           overflow, it takes end itself. */
        while (cap < end)
            cap = cap > SIZE_MAX / 2 ? end : cap * 2;
        /* The result goes to a separate pointer, so that after a failure o->data is still valid
           for ips_apply to free. */
        uint8_t *grown = (uint8_t *)realloc(o->data, cap);
        if (!grown)
            return 0;
        o->data = grown;
        o->capacity = cap;
    }
    if (end > o->size) {
        /* realloc does not clear new memory. With a 100-byte output and a record at offset 200,
           bytes 100 to 199 must read as zero. */
        memset(o->data + o->size, 0, end - o->size);
        o->size = end;
    }
    return 1;
}

/* Reads the highest byte first: 00 01 F4 gives 500. At most 4 bytes fit the result. */
static uint32_t read_be(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v = (v << 8) | p[i];
    return v;
}

/* One IPS record at *pos: 1 applied, 0 malformed. */
static int ips_record(PatchOutput *o, const uint8_t *patch, size_t patch_size, size_t *pos, int offset_bytes)
{
    size_t p = *pos;
    /* *pos never passes patch_size, so the subtraction cannot wrap, and comparing what is left
       avoids adding to p. */
    if (patch_size - p < (size_t)offset_bytes + 2)
        return 0;
    size_t offset = read_be(patch + p, offset_bytes);
    size_t size = read_be(patch + p + offset_bytes, 2);
    p += (size_t)offset_bytes + 2;
    if (size > 0) {
        if (patch_size - p < size || !output_grow(o, offset + size))
            return 0;
        memcpy(o->data + offset, patch + p, size);
        p += size;
    } else {
        /* A size of 0 marks a run: a 2-byte count and one fill byte follow, so 00 10 FF writes
           sixteen FF bytes. */
        if (patch_size - p < 3)
            return 0;
        size_t run = read_be(patch + p, 2);
        uint8_t fill = patch[p + 2];
        p += 3;
        if (!output_grow(o, offset + run))
            return 0;
        memset(o->data + offset, fill, run);
    }
    *pos = p;
    return 1;
}

static int ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                     uint8_t **out, size_t *out_size, size_t limit)
{
    if (!out || !out_size || (!source && source_size) || !patch || patch_size <= 4)
        return 0;
    int ips32;
    if (patch_size >= 5 && memcmp(patch, "PATCH", 5) == 0)
        ips32 = 0;
    else if (patch_size >= 5 && memcmp(patch, "IPS32", 5) == 0)
        ips32 = 1;
    else
        return 0;
    const char *marker = ips32 ? "EEOF" : "EOF";
    size_t marker_len = ips32 ? 4 : 3;
    int offset_bytes = ips32 ? 4 : 3;
    /* The shortest accepted patch is the 5-byte header and its end marker, 8 or 9 bytes. */
    if (patch_size < (ips32 ? 9u : 8u))
        return 0;
    PatchOutput o = {0};
    o.limit = limit;
    if (!output_start(&o, source, source_size))
        return 0;
    size_t pos = 5;
    for (;;) {
        /* The marker is tested before a record is read, so a 3-byte offset of 0x454F46, which
           spells "EOF", ends the patch. Bytes after the marker are ignored. */
        if (patch_size - pos >= marker_len && memcmp(patch + pos, marker, marker_len) == 0)
            break;
        if (!ips_record(&o, patch, patch_size, &pos, offset_bytes)) {
            free(o.data);
            return 0;
        }
        /* Too few bytes for a marker also end the loop, and the output built so far is returned as
           a success. */
        if (patch_size - pos < marker_len)
            break;
    }
    *out = o.data;
    *out_size = o.size;
    return 1;
}

/* A BPS number at *pos, read no further than end. */
static int bps_number(const uint8_t *patch, size_t end, size_t *pos, uint64_t *value)
{
    /* Each byte carries 7 bits, lowest first, and a set high bit marks the last one. After every
       other byte the new shift is added as well, so 00 81 gives 0 + 128 + 128 = 256. */
    uint64_t data = 0, shift = 1;
    for (;;) {
        if (*pos >= end)
            return 0;
        uint8_t x = patch[(*pos)++];
        uint64_t part = x & 0x7Fu;
        /* Each multiplication, addition and shift is checked beforehand, because unsigned overflow
           would wrap to a small, plausible number. */
        if (part && shift > UINT64_MAX / part)
            return 0;
        if (data > UINT64_MAX - part * shift)
            return 0;
        data += part * shift;
        if (x & 0x80u)
            break;
        if (shift > UINT64_MAX >> 7)
            return 0;
        shift <<= 7;
        if (data > UINT64_MAX - shift)
            return 0;
        data += shift;
    }
    *value = data;
    return 1;
}

static uint32_t read_le32(const uint8_t *p)
{
    /* The casts come before the shifts because a byte promotes to int, where shifting it by 24
       could overflow. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Moves a copy offset by the signed relative value a copy action carries. */
static int bps_relative(const uint8_t *patch, size_t end, size_t *pos, int64_t *offset)
{
    uint64_t d;
    if (!bps_number(patch, end, pos, &d))
        return 0;
    /* The lowest bit is the sign and the rest the distance: 4 means +2 and 5 means -2. */
    uint64_t magnitude = d >> 1;
    if (magnitude > (uint64_t)INT64_MAX)
        return 0;
    int64_t delta = (int64_t)magnitude;
    if (d & 1u) {
        if (*offset < INT64_MIN + delta)
            return 0;
        *offset -= delta;
    } else {
        if (*offset > INT64_MAX - delta)
            return 0;
        *offset += delta;
    }
    return 1;
}

typedef struct BpsRun {
    const uint8_t *source;
    size_t source_size;
    const uint8_t *patch;
    /* end stops before the 12-byte footer, so no action can take checksum bytes as data. */
    size_t pos, end;
    uint8_t *target;
    size_t target_size, written;
    /* Both copy offsets start at 0 and carry over from one action to the next; each copy moves its
       own by a relative value first. */
    int64_t source_offset, target_offset;
    size_t limit;
} BpsRun;

/* One action; 0 when it breaks a bound. */
static int bps_action(BpsRun *r)
{
    uint64_t action;
    if (!bps_number(r->patch, r->end, &r->pos, &action))
        return 0;
    /* The low two bits choose the action and the rest is the length less one: 13 means action 1
       with 4 bytes. */
    uint64_t count = (action >> 2) + 1;
    /* The count is now no larger than the free part of the target, so the cast to size_t loses
       nothing. */
    if (count > r->target_size - r->written)
        return 0;
    size_t n = (size_t)count;
    switch (action & 3u) {
    case 0: /* source read */
        /* This action copies from the same position in the source as the write position in the
           target. */
        if (r->written > r->source_size || n > r->source_size - r->written)
            return 0;
        memcpy(r->target + r->written, r->source + r->written, n);
        break;
    case 1: /* target read */
        if (n > r->end - r->pos)
            return 0;
        memcpy(r->target + r->written, r->patch + r->pos, n);
        r->pos += n;
        break;
    case 2: /* source copy */
        if (!bps_relative(r->patch, r->end, &r->pos, &r->source_offset))
            return 0;
        /* The sign is tested first, since a negative offset would turn into a huge unsigned
           number. */
        if (r->source_offset < 0 || (uint64_t)r->source_offset > r->source_size ||
            n > r->source_size - (size_t)r->source_offset)
            return 0;
        memcpy(r->target + r->written, r->source + r->source_offset, n);
        r->source_offset += (int64_t)n;
        break;
    default: /* target copy: overlapping copies repeat bytes */
        if (!bps_relative(r->patch, r->end, &r->pos, &r->target_offset))
            return 0;
        /* Copying byte by byte lets an action read what it has just written: with "AB" written,
           offset 0 and 4 bytes give "ABABAB". The bound therefore grows with i. */
        for (size_t i = 0; i < n; i++) {
            if (r->target_offset < 0 || (uint64_t)r->target_offset >= r->written + i)
                return 0;
            r->target[r->written + i] = r->target[r->target_offset++];
        }
        break;
    }
    r->written += n;
    return 1;
}

/* The header after "BPS1": sizes and the metadata, which is skipped. */
static int bps_header(BpsRun *r)
{
    uint64_t source_size, target_size, metadata_size;
    if (!bps_number(r->patch, r->end, &r->pos, &source_size) ||
        !bps_number(r->patch, r->end, &r->pos, &target_size) ||
        !bps_number(r->patch, r->end, &r->pos, &metadata_size))
        return 0;
    /* The target size is checked against the limit before bps_apply allocates it. */
    if (source_size != r->source_size || target_size > r->limit)
        return 0;
    if (metadata_size > r->end - r->pos)
        return 0;
    r->pos += (size_t)metadata_size;
    r->target_size = (size_t)target_size;
    return 1;
}

static int bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                     uint8_t **out, size_t *out_size, size_t limit)
{
    /* The smallest possible patch has 19 bytes: 4 of magic, three 1-byte header numbers and 12 of
       footer. */
    if (!out || !out_size || (!source && source_size) || !patch || patch_size <= 18 ||
        memcmp(patch, "BPS1", 4) != 0)
        return 0;
    /* The footer holds three little-endian CRC32 values, for the source, the target and the patch;
       the last covers the patch without its own 4 bytes. */
    const uint8_t *footer = patch + patch_size - 12;
    if (crc32_update(patch, patch_size - 4) != read_le32(footer + 8))
        return 0;
    if (crc32_update(source, source_size) != read_le32(footer))
        return 0;
    BpsRun r = {0};
    r.source = source;
    r.source_size = source_size;
    r.patch = patch;
    r.pos = 4;
    r.end = patch_size - 12;
    r.limit = limit;
    if (!bps_header(&r))
        return 0;
    /* malloc(0) may return NULL, which would look like a failed allocation for an empty target. */
    r.target = (uint8_t *)malloc(r.target_size ? r.target_size : 1);
    if (!r.target)
        return 0;
    /* Every action writes at least one byte, so the loop ends. */
    while (r.written < r.target_size) {
        if (!bps_action(&r)) {
            free(r.target);
            return 0;
        }
    }
    /* Action data left over after the target is full is refused, as is a wrong output checksum. */
    if (r.pos != r.end || crc32_update(r.target, r.target_size) != read_le32(footer + 4)) {
        free(r.target);
        return 0;
    }
    *out = r.target;
    *out_size = r.target_size;
    return 1;
}

int pvs_ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                  uint8_t **out, size_t *out_size)
{
    return ips_apply(source, source_size, patch, patch_size, out, out_size, PVS_PATCH_OUTPUT_MAX);
}

int pvs_bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                  uint8_t **out, size_t *out_size)
{
    return bps_apply(source, source_size, patch, patch_size, out, out_size, PVS_PATCH_OUTPUT_MAX);
}

int pvs_patch_apply_within(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                           uint8_t **out, size_t *out_size, size_t limit)
{
    /* A caller can lower the output limit but not raise it. */
    if (limit > PVS_PATCH_OUTPUT_MAX)
        limit = PVS_PATCH_OUTPUT_MAX;
    /* Everything without the BPS magic goes to ips_apply, which refuses unknown headers. */
    if (patch && patch_size >= 4 && memcmp(patch, "BPS1", 4) == 0)
        return bps_apply(source, source_size, patch, patch_size, out, out_size, limit);
    return ips_apply(source, source_size, patch, patch_size, out, out_size, limit);
}

int pvs_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                    uint8_t **out, size_t *out_size)
{
    /* On success the caller owns *out and must free it; on failure neither *out nor *out_size is
       written. */
    return pvs_patch_apply_within(source, source_size, patch, patch_size, out, out_size, PVS_PATCH_OUTPUT_MAX);
}
