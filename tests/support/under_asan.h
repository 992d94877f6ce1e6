// ORVANE_TEST_UNDER_ASAN: 1 when this test program is built with
// AddressSanitizer (several times slower: strides and hang guards widen).
// g++ says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef ORVANE_TEST_UNDER_ASAN
#define ORVANE_TEST_UNDER_ASAN 0
#endif
