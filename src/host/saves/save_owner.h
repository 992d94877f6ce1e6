/* Which ROM a save file belongs to. A file whose name every ROM would use
 * ("save.srm", the older "autosave.sav") has an owner note beside it,
 * "<file>.rom", holding the owner text of the ROM that wrote it; a file named
 * after its ROM carries the ROM's tag in its name (and the note as well). */
#ifndef ORVANE_HOST_SAVES_SAVE_OWNER_H
#define ORVANE_HOST_SAVES_SAVE_OWNER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum SaveOwnerKind {
    kSaveOwner_Unknown = 0, /* no note: written before owners were kept */
    kSaveOwner_Mine,        /* the note names the running ROM */
    kSaveOwner_Other,       /* the note names another ROM */
    kSaveOwner_Unreadable,  /* a note is there but cannot be read: whose the file is cannot be told */
} SaveOwnerKind;

/* The running ROM's owner text, "crc32=%08X size=%u" over the cartridge
 * image; empty without a machine. */
void save_owner_text(char *out, size_t size);
/* The running ROM's tag for file names: the CRC-32 of the cartridge image
 * as 8 upper-case hexadecimal digits; empty without a machine. */
void save_owner_tag(char *out, size_t size);
/* The note of file, "<file>.rom": 1 with its text in out (line ends and
 * trailing blanks removed), 0 when there is none, -1 when something is there
 * that cannot be read (no permission, a folder, a FIFO, a loop of links, a
 * read error): out then says why, in words ("Permission denied", "it is a
 * folder" ...). */
int save_owner_read(const char *file, char *out, size_t size);
/* What file is to the running ROM; owner receives the note's text (empty
 * without one), or for kSaveOwner_Unreadable why it cannot be read. */
SaveOwnerKind save_owner_of(const char *file, char *owner, size_t size);
/* 1 when an owner note's text has the form this program writes
 * ("crc32=<8 hexadecimal digits> size=<decimal>"); a note that does not
 * (cut, edited, damaged) names no ROM that can be told. */
int save_owner_note_readable(const char *owner);
/* An owner note's text as it may be printed: bytes other than printable
 * ASCII (and the backslash) as \xNN, cut with "..." to fit size. */
void save_owner_escape(const char *owner, char *out, size_t size);
/* Makes the note of file name the running ROM (a safe replace), unless it
 * does already. 1 on success or when nothing needed writing (no machine). */
int save_owner_claim(const char *file);
/* The owner text of the ROM in rom_file as a machine built from it would
 * give it (a 512-byte copier header left out), before any machine exists:
 * 1 with the text in out, 0 when the file cannot be read as a ROM. */
int save_owner_text_of_rom_file(const char *rom_file, char *out, size_t size);
/* Makes the note of file hold owner (a safe replace); an empty owner
 * removes the note, leaving file ownerless. 1 on success. */
int save_owner_set(const char *file, const char *owner);

#ifdef __cplusplus
}
#endif
#endif
