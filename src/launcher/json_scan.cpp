// The enclosing-object reader over release-service answers.
#include "launcher/json_scan.h"

#include <vector>

namespace pvs_json {

// Walks the text once with a stack of open-brace positions, so the first closing pair around pos
// is the innermost. In {"a":{"b":1}} pos 7 gives {"b":1}, but pos 5, the inner brace itself, gives
// the whole text.
std::string enclosing_object(const std::string &json, size_t pos)
{
    std::vector<size_t> open;
    bool in_string = false;
    for (size_t i = 0; i < json.size(); i++) {
        char c = json[i];
        if (in_string) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                i++;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"')
            in_string = true;
        else if (c == '{')
            open.push_back(i);
        else if (c == '}' && !open.empty()) {
            size_t start = open.back();
            open.pop_back();
            if (start < pos && pos < i)
                return json.substr(start, i - start + 1);
        }
    }
    return "";
}

} // namespace pvs_json
