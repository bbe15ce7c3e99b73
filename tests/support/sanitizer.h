// Whether the tests are built with the address sanitizer, which cannot run
// under every limit a test sets (a small address space, for one).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define POSTRIX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POSTRIX_TEST_ASAN 1
#endif
#endif
