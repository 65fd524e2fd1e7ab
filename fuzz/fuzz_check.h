#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise is a finding: it names the condition and its line, then aborts, which
// libFuzzer reports as a crash and keeps the input of.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: FUZZ_REQUIRE(%s) failed\n", __FILE__, __LINE__,           \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
