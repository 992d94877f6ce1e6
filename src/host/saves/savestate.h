/* Save states: the container head, the ROM-identity guard, the writer, the
 * reader that validates on scratch copies first, slot files. */
#ifndef ORVANE_HOST_SAVES_SAVESTATE_H
#define ORVANE_HOST_SAVES_SAVESTATE_H

#include <stddef.h>
#include <stdint.h>

#include "host/saves/save_keep.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SAVESTATE_MAGIC 0x52544C53u      /* "SLTR" */
#define SAVESTATE_MAGIC_DSP1 0x31504C53u /* "SLP1" */
/* The version every state is written with (and the newest read): version
 * 10's layout with this program's records (snes_machine.h). */
#define SAVESTATE_VERSION 11u
#define SAVESTATE_MIN_VERSION 6u
#define SAVESTATE_MAX_BYTES 16777216u
#define SAVESTATE_GUARD_HEAD 48u
#define SAVESTATE_GUARD_EXTRA 52u
#define SAVESTATE_QUICK_SLOT 12

/* Why the last load refused a state (savestate_load_buffer, savestate_load_file
 * and the slot load set it; SAVESTATE_LOAD_OK after a load that went through). */
typedef enum SavestateLoadError {
    SAVESTATE_LOAD_OK = 0,
    SAVESTATE_LOAD_UNREADABLE,     /* the file cannot be read (the system's reason is kept) */
    SAVESTATE_LOAD_TOO_LARGE,      /* above 16 MiB */
    SAVESTATE_LOAD_NOT_NOW,        /* the title's state gate is closed */
    SAVESTATE_LOAD_OTHER_ROM,      /* another ROM's identity, magic or ROM record */
    SAVESTATE_LOAD_NOT_A_STATE,    /* neither magic */
    SAVESTATE_LOAD_DAMAGED,        /* checksum, lengths or chunk heads wrong */
    SAVESTATE_LOAD_OLD_VERSION,    /* format version below 6 */
    SAVESTATE_LOAD_NEW_VERSION,    /* format version above 11 */
    SAVESTATE_LOAD_TITLE_VERSION,  /* below the title's minimum version */
    SAVESTATE_LOAD_TITLE_REFUSED,  /* validate_state or state_load said no */
    SAVESTATE_LOAD_CUT_SHORT,      /* ends before its last part */
    SAVESTATE_LOAD_NO_GAME,        /* no machine to load into */
    SAVESTATE_LOAD_NO_MEMORY,      /* no memory to read the file into */
    SAVESTATE_LOAD_MISSING,        /* no file of that name */
    SAVESTATE_LOAD_FOLDER,         /* the name is a folder's */
    SAVESTATE_LOAD_NOT_A_FILE,     /* a FIFO, socket or device */
    SAVESTATE_LOAD_EMPTY,          /* an empty file */
} SavestateLoadError;

SavestateLoadError savestate_last_load_error(void);
/* The reason as words for the log ("it was saved with another ROM"); for
 * SAVESTATE_LOAD_UNREADABLE with the system's reason of the last load
 * ("it cannot be read (Permission denied)"). */
const char *savestate_load_error_text(SavestateLoadError e);
/* The reason in a few capitals for on-screen status lines ("OTHER ROM"). */
const char *savestate_load_error_word(SavestateLoadError e);

/* The state of the running game into buffer (capacity bytes); returns its
 * size, 0 on failure. A null buffer asks for the size. */
uint64_t savestate_serialize(uint8_t *buffer, uint64_t capacity);
int savestate_write_file(const char *path);
/* Writes a state file the player keeps (a slot, the autosave, the restart
 * state). One the player made read-only is left as it is: the state goes
 * to "<path>.new-<n>" beside it (save_keep.h) and standard error says so.
 * written receives the file written (may be null); when its name does not
 * fit there, nothing is written. Returns where it went, kSaveDest_None on
 * failure. */
SaveDestination savestate_write_kept(const char *path, char *written, size_t written_size);
/* The on-screen message of a slot save that went beside its locked file
 * (slot as savestate_slot_path takes it). */
void savestate_show_locked(int slot, const char *written);
/* 1 when the state was loaded; 0 with the reason in savestate_last_load_error
 * and, unless the title's own part refused it, the game as it was. */
int savestate_load_buffer(const uint8_t *bytes, uint64_t length);
int savestate_load_file(const char *path);
/* Which ROM a state was saved with, told without loading it: its magic,
 * the title's identity guard, or the ROM record ("ROMCRC32" and the CRC-32
 * of the cartridge image) that states of version 11 carry (and the version-10
 * states written before it). */
typedef enum SavestateRom {
    SAVESTATE_ROM_UNKNOWN = 0, /* not a readable state, or one that does not say (written before the record) */
    SAVESTATE_ROM_THIS,        /* the running ROM's */
    SAVESTATE_ROM_OTHER,       /* another ROM's: loading it is refused */
} SavestateRom;
SavestateRom savestate_rom_of(const uint8_t *bytes, uint64_t length);
/* The same for a state file (at most 16 MiB); the last load error is left
 * as it was. */
SavestateRom savestate_file_rom(const char *path);
int savestate_slot_path(int slot, char *dest, size_t dest_size);
/* action 1 saves, anything else loads. */
void savestate_slot_action(int action, int slot);
void snes_ensure_save_dirs(void);

int savestate_guard_identity_ok(const char *identity);
uint64_t savestate_guard_wrap(uint8_t *buffer, uint64_t capacity, uint64_t payload_length, const char *identity);
int savestate_guard_unwrap(const uint8_t *bytes, uint64_t length, const char *identity, const uint8_t **payload,
                           uint64_t *payload_length);

/* The saves folder, initially "saves". */
const char *snes_saves_dir(void);
void snes_set_saves_dir(const char *dir);

/* Set by the snapshot loader while it loads a run-ahead snapshot. */
extern int g_savestate_snapshot_loading;

#ifdef __cplusplus
}
#endif
#endif
