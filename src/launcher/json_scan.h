// Small readers over release-service JSON answers that need no full parser.
#pragma once

#include <cstddef>
#include <string>

namespace pvs_json {

// The smallest JSON object (text between matching braces, strings skipped)
// that contains pos; empty when none does.
std::string enclosing_object(const std::string &json, size_t pos);

} // namespace pvs_json
