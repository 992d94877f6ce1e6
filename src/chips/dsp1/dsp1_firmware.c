/* DSP-1 firmware: the 8,192-byte file of the owner's chip (program ROM then
 * data ROM, little-endian words), found by ORVANE_DSP1_ROM or beside the
 * executable. */

#include "chips/dsp1/dsp1_internal.h"
#include "chips/firmware/firmware_file.h"

int dsp1_load_firmware(Dsp1State *d, const uint8_t *bytes, size_t size)
{
    unsigned i;
    if (!d || !bytes || size != DSP1_FIRMWARE_SIZE) return 0;
    for (i = 0; i < 2048; i++)
        d->program[i] = (uint32_t)bytes[i * 3] | ((uint32_t)bytes[i * 3 + 1] << 8) | ((uint32_t)bytes[i * 3 + 2] << 16);
    for (i = 0; i < 1024; i++)
        d->data_rom[i] = (uint16_t)(bytes[6144 + i * 2] | (bytes[6144 + i * 2 + 1] << 8));
    d->firmware_loaded = 1;
    return 1;
}

int dsp1_load_firmware_file(Dsp1State *d)
{
    static const char *const names[] = {"dsp1b.rom", "dsp1.rom"};
    uint8_t buf[DSP1_FIRMWARE_SIZE];
    if (!d) return 0;
    if (!chip_firmware_read("ORVANE_DSP1_ROM", names, 2, buf, sizeof buf, "dsp1", "an 8192-byte DSP-1 firmware file"))
        return 0;
    return dsp1_load_firmware(d, buf, sizeof buf);
}
