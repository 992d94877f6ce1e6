// Time shares of the emulation's parts, measured by wrapping the entry points
// the machine calls (the bench links with --wrap for each of them).
#pragma once

#include <cstdint>

namespace bench {

enum Part { kPicture, kSound, kDma, kPartCount };

// Off by default: the figures of a plain run are then untouched by the clock
// reads of the wrappers.
void shares_enable(bool on);
// Nanoseconds spent in each part since the last reset, the inner part's time
// taken out of the outer one (sound caught up inside a DMA counts as sound).
uint64_t shares_ns(Part p);
void shares_reset();

}  // namespace bench
