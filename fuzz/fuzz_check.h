#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise is a finding: it names the condition and its line, then aborts, which
// libFuzzer reports as a crash and keeps the input of. The line starts with "ERROR:", which
// libFuzzer's fork mode passes on from its workers to its own output.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "ERROR: %s:%d: FUZZ_REQUIRE(%s) failed\n", __FILE__, __LINE__,    \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
