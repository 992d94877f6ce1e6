/* Runtime frame state and hooks of the runtime spine; declared here until
 * the spine unit lands (then this header includes core/runtime/game_info.h).
 * GameInfo matches the spine's record field for field. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_SPINE_H
#define ORVANE_CORE_BRIDGE_PENDING_SPINE_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GameInfo {
    const char *title_id;
    void (*reserved_1)(void);
    void (*run_frame)(void);
    void (*draw)(void);
    void (*reserved_2)(void);
    const char *save_prefix;
    void (*state_save)(StateStream *s);
    void (*state_load)(StateStream *s, uint32_t version);
    void (*state_post_load)(uint32_t version);
    void (*reserved_3)(void);
    void (*reset)(void);
    int32_t coverage_default;
    uint32_t min_state_version;
    uint64_t (*snapshot_extra_size)(void);
    uint64_t (*snapshot_extra_write)(uint8_t *dest, uint64_t room);
    int (*snapshot_extra_read)(const uint8_t *src, uint32_t length);
    const char *(*rom_identity)(void);
    uint8_t (*validate_state)(const uint8_t *bytes, uint64_t size);
    uint8_t (*state_gate)(void);
    uint8_t (*input_filter)(uint32_t *input);
    void (*end_of_frame)(void);
} GameInfo;

/* Guest frames completed since the last console reset. */
extern uint32_t snes_frame;
/* One frame-exit tick; may leave the frame and not return. */
void snes_frame_exit_tick(void);
const char *snes_game_title(void);

#ifdef __cplusplus
}
#endif
#endif
