// What the emoji units share among themselves.
#pragma once

#include <cstdint>
#include <string>

// Cluster text of a cached private-use code point; null when the code point
// is not one of the cache's.
const std::string *pvs_emoji_cluster_of(uint32_t code_point);
