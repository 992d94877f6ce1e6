/* The text of a message box, wrapped: SDL's X11 box draws each line of its
 * text as one line and is as wide as the longest, so an unwrapped sentence
 * runs past both edges of a small screen. */
#ifndef ORVANE_PLATFORM_SDL_MESSAGE_TEXT_H
#define ORVANE_PLATFORM_SDL_MESSAGE_TEXT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Columns a message box line holds: at the widest font the box uses, a
 * line fits a 1024-pixel screen with room to spare. */
enum { kPlatformMessageColumns = 64 };

/* Writes text into out (size bytes, always terminated) with its lines
 * broken at blanks so that none is longer than columns bytes; a word longer
 * than that is cut (never inside a UTF-8 character). Line breaks of the text
 * stay; blanks where a line is broken are dropped. Returns the length the
 * whole result needs (without the terminator): with a size above that, out
 * holds all of it. A null text counts as empty. */
size_t platform_wrap_message(const char *text, int columns, char *out, size_t size);

/* The wrapped text in a buffer of its own (free it with free()), or null
 * when no memory is left. */
char *platform_wrapped_message(const char *text);

#ifdef __cplusplus
}
#endif
#endif
