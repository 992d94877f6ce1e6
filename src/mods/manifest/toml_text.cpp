// Value forms of the TOML subset, each checked character by character.
#include "mods/manifest/toml_text.h"

namespace {

constexpr size_t kMaxBootPokes = 8;
constexpr uint32_t kMaxPokeAddress = 0xFFFFFF;
constexpr uint32_t kWorkRamBytes = 0x20000;

// Spelled out rather than taken from isspace, whose result depends on the locale and which is
// undefined for negative char values.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrower than toml_trim: line breaks and other white space stay in the text.
std::string trim_blanks(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        b++;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        e--;
    return text.substr(b, e - b);
}

// Gives one part more than there are separators and keeps empty ones: "a,,b" becomes "a", "" and
// "b", and an empty text gives one empty part. The callers decide whether an empty part is an
// error.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base in use, so the caller's single test against the base also refuses
    // characters that are no digits.
    return 99;
}

// "address=value" with the address at most max_address and the value a byte.
bool parse_pair(const std::string &text, uint32_t max_address, uint32_t &address, uint8_t &value)
{
    // Splits at the first '='. A second one lands in the value text, where it is no digit and
    // fails the parse.
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    uint32_t a, v;
    // Each side may use its own base: "0x1F=010" gives address 31 and value 8. Spaces around the
    // '=' fail.
    if (!toml_parse_unsigned(text.substr(0, eq), a) || !toml_parse_unsigned(text.substr(eq + 1), v))
        return false;
    if (a > max_address || v > 0xFF)
        return false;
    // The outputs are written only after both numbers pass, so a failed call leaves them as they
    // were.
    address = a;
    value = uint8_t(v);
    return true;
}

} // namespace

std::string toml_strip_comment(const std::string &line)
{
    bool in_string = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (in_string) {
            // Steps over the escaped character, so that \" does not end the string. For a
            // backslash at the end of the line this moves past the end and the loop stops.
            if (c == '\\')
                i++;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string toml_trim(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b]))
        b++;
    while (e > b && is_space(text[e - 1]))
        e--;
    return text.substr(b, e - b);
}

bool toml_parse_string(const std::string &value, std::string &out)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return false;
    std::string text;
    // Position of the closing quote, which the loop must not consume.
    const size_t end = value.size() - 1;
    for (size_t i = 1; i < end; i++) {
        char c = value[i];
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        // A backslash directly before the closing quote has nothing left to escape, so the text
        // "abc\" fails instead of taking the quote as content.
        if (++i >= end)
            return false;
        switch (value[i]) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        default: return false;
        }
    }
    out = std::move(text);
    return true;
}

bool toml_parse_bool(const std::string &value, bool &out)
{
    if (value == "true")
        out = true;
    else if (value == "false")
        out = false;
    else
        return false;
    return true;
}

bool toml_parse_integer(const std::string &value, int64_t &out)
{
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    if (i == value.size())
        return false;
    // The negative side reaches one further, to 2^63, so that INT64_MIN can be read.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t n = 0;
    for (; i < value.size(); i++) {
        char c = value[i];
        if (c < '0' || c > '9')
            return false;
        unsigned digit = unsigned(c - '0');
        // Tests before multiplying that n * 10 + digit stays within limit. For a positive number
        // with n = 922337203685477580, digit 7 gives (limit - 7) / 10 = n and passes; digit 8
        // gives one less and fails.
        if (n > (limit - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    // Negates in unsigned arithmetic, since a magnitude of 2^63 has no positive int64_t to negate.
    out = negative ? int64_t(0 - n) : int64_t(n);
    return true;
}

bool toml_parse_unsigned(const std::string &value, uint32_t &out)
{
    std::string text = value;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    unsigned base = 10;
    size_t i = 0;
    // A lone "0" matches neither prefix and is read as decimal zero.
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    // Refuses an empty text, empty quotes and a bare "0x".
    if (i == text.size())
        return false;
    uint64_t n = 0;
    for (; i < text.size(); i++) {
        int d = digit_value(text[i]);
        if (d >= int(base))
            return false;
        n = n * base + unsigned(d);
        // Checked after each digit, so n is below 2^32 before the next step and the 64-bit product
        // cannot overflow.
        if (n > 0xFFFFFFFFull)
            return false;
    }
    out = uint32_t(n);
    return true;
}

bool toml_parse_string_array(const std::string &text, std::vector<std::string> &out)
{
    std::vector<std::string> items;
    for (const std::string &part : split(text, ',')) {
        std::string item = trim_blanks(part);
        size_t slash = item.find('/');
        // Each item needs exactly one '/' with text on both sides: "pack/feat" passes, while
        // "pack", "/feat" and "a/b/c" fail. An empty item fails the whole list, and so do a
        // trailing comma and an empty text.
        if (item.empty() || slash == std::string::npos || slash == 0 || slash == item.size() - 1 ||
            item.find('/', slash + 1) != std::string::npos)
            return false;
        items.push_back(item);
    }
    out = std::move(items);
    return true;
}

bool toml_parse_boot_pokes(const std::string &text, std::vector<VariantPoke> &out)
{
    std::vector<VariantPoke> pokes;
    for (const std::string &part : split(text, ',')) {
        std::string item = toml_trim(part);
        // Empty items are skipped here, so a trailing comma is fine and an empty text gives an
        // empty list.
        if (item.empty())
            continue;
        VariantPoke poke{};
        // The count is tested first, so a ninth pair fails the list whatever it holds; out is then
        // left untouched.
        if (pokes.size() == kMaxBootPokes || !parse_pair(item, kMaxPokeAddress, poke.address, poke.value))
            return false;
        pokes.push_back(poke);
    }
    out = std::move(pokes);
    return true;
}

// The address is an offset into work RAM, from 0 to 0x1FFFF.
bool toml_parse_selector_wram(const std::string &text, uint32_t &address, uint8_t &value)
{
    return parse_pair(text, kWorkRamBytes - 1, address, value);
}

// The inverse of toml_parse_string: it escapes the same five characters that the parser decodes
// and copies others as they are, so a text survives being written and read back.
std::string toml_quote_string(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}
