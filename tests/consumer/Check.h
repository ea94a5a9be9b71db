#pragma once

// The consumer programs' one check: a line saying what was checked and
// whether it held.
#include <cstdio>

namespace consumer {

inline bool check(const char* what, bool ok) {
    std::printf("%s: %s\n", what, ok ? "ok" : "WRONG");
    return ok;
}

}  // namespace consumer
