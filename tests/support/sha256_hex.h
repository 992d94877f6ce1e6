// The SHA-256 digest of some bytes as 64 lowercase hex digits, the way
// release pages and the title's identity write it. Apart from test_util.h:
// only programs that link the core's hashing include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/hash/hash.h"

namespace testutil {

inline std::string sha256_hex(const void *data, size_t size)
{
    uint8_t digest[32];
    sha256_buffer(data, size, digest);
    char hex[65];
    for (int i = 0; i < 32; i++)
        std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
    return std::string(hex, 64);
}

template <typename Bytes> std::string sha256_hex(const Bytes &bytes)
{
    return sha256_hex(bytes.data(), bytes.size());
}

} // namespace testutil
