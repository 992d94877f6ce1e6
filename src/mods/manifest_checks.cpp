// Validity checks shared by the manifest reader, the selection rules and the
// provider: ids, SHA-256 texts, option values and [[plugin]] claims.
#include "mods/mods.h"

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b]))
        b++;
    while (e > b && is_space(text[e - 1]))
        e--;
    return text.substr(b, e - b);
}

// A whole base-10 signed 64-bit number: optional sign, digits, nothing else.
bool parse_int64(const std::string &text, int64_t &out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        unsigned digit = unsigned(c - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

bool integer_in_range(const ManifestOption &option, const std::string &value)
{
    int64_t v;
    if (!parse_int64(trimmed(value), v))
        return false;
    if (v < option.min || v > option.max || option.step <= 0)
        return false;
    // v >= min, so the difference fits unsigned 64 bits without overflow.
    uint64_t offset = uint64_t(v) - uint64_t(option.min);
    return offset % uint64_t(option.step) == 0;
}

} // namespace

bool manifest_valid_id(const std::string &text)
{
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.')
        return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool manifest_valid_sha256(const std::string &text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool mods_validate_option_value(const ManifestOption &option, const std::string &value, std::string &message)
{
    switch (option.type) {
    case kOptionBoolean:
        if (value == "true" || value == "false")
            return true;
        message = option.label + " must be true or false";
        return false;
    case kOptionChoice:
        for (const ManifestChoice &choice : option.choices)
            if (choice.value == value)
                return true;
        message = option.label + " has an unknown choice";
        return false;
    default:
        if (integer_in_range(option, value))
            return true;
        message = option.label + " is outside its allowed range";
        return false;
    }
}

bool manifest_finish_plugin(std::string &pending_feature, std::string &pending_id, PackageManifest &manifest,
                            std::string *error)
{
    if (pending_feature.empty() && pending_id.empty())
        return true;
    for (ManifestFeature &feature : manifest.features) {
        if (feature.id != pending_feature)
            continue;
        if (!manifest_valid_id(pending_id))
            break;
        feature.plugins.push_back(pending_id);
        pending_feature.clear();
        pending_id.clear();
        return true;
    }
    if (error)
        *error = "plugin has an invalid feature or id";
    return false;
}
