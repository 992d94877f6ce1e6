// The small TOML subset that "manifest.toml" and "state.toml" are written
// in: comment cutting, trimming and the value forms. Each parser takes the
// whole value text and fails on anything left over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/mod_model.h"

// The line up to the first '#' outside a double-quoted string (inside one,
// a backslash makes the next character ordinary).
std::string toml_strip_comment(const std::string &line);
// Without leading and trailing space, tab, LF, VT, FF and CR.
std::string toml_trim(const std::string &text);
// A double-quoted string with the escapes \" \\ \n \r \t.
bool toml_parse_string(const std::string &value, std::string &out);
// Exactly true or false.
bool toml_parse_bool(const std::string &value, bool &out);
// Optional sign and decimal digits within the signed 64-bit range.
bool toml_parse_integer(const std::string &value, int64_t &out);
// Decimal, 0x/0X hexadecimal or leading-0 octal, optionally in double
// quotes, at most 0xFFFFFFFF; no spaces or signs anywhere.
bool toml_parse_unsigned(const std::string &value, uint32_t &out);
// An unquoted string of comma-separated "package/feature" references.
bool toml_parse_string_array(const std::string &text, std::vector<std::string> &out);
// An unquoted string of comma-separated address=value pairs (at most 8).
bool toml_parse_boot_pokes(const std::string &text, std::vector<VariantPoke> &out);
// An unquoted string holding one work-RAM address=value pair.
bool toml_parse_selector_wram(const std::string &text, uint32_t &address, uint8_t &value);
// The text in double quotes with \\ \" \n \r \t escaped.
std::string toml_quote_string(const std::string &text);
