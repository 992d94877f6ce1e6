/* Small text operations shared by the host's settings readers. */
#ifndef ORVANE_HOST_CONFIG_TEXT_H
#define ORVANE_HOST_CONFIG_TEXT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest file text_read_whole_file reads: settings and binding files
 * are a few kilobytes. */
#define TEXT_FILE_MAX_BYTES ((uint64_t)1 << 20)
/* Whole file with a terminating zero (malloc'd; the caller frees it); NULL
 * when it is not a regular file that opens (never waited on) or is larger
 * than TEXT_FILE_MAX_BYTES. */
char *text_read_whole_file(const char *path, size_t *size);
/* Next raw line (cut at the line feed); NULL when the text is used up. */
char *text_next_line(char **cursor);
/* Skips blanks and tabs, cuts at delim; NULL when the text is used up. */
char *text_next_field(char **cursor, char delim);
/* Blank-separated or double-quoted token; NULL when none. */
char *text_next_token(char **cursor);
bool text_parse_bool(const char *s, bool *out);
/* Decimal with leading blanks and sign; stops at the first non-digit. */
long text_parse_number(const char *s);
/* Folder of path (through its last '/' or '\\') followed by name; malloc'd. */
char *text_path_beside(const char *path, const char *name);
const char *text_prefix(const char *s, const char *prefix);
const char *text_prefix_nocase(const char *s, const char *prefix);
bool text_equal_nocase(const char *a, const char *b);
/* Splits at the first '=': key without trailing blanks, value without leading
 * blanks. False when there is no '='. */
bool text_split_key_value(char *line, char **key, char **value);
/* Copies src into a new allocation and frees the old *dst. */
void text_replace_owned(char **dst, const char *src);
/* Copies at most size - 1 bytes and terminates. */
void text_copy(char *dst, size_t size, const char *src);
/* Value of one hexadecimal digit, -1 for any other character. */
int text_hex_digit(char c);

#ifdef __cplusplus
}
#endif
#endif
