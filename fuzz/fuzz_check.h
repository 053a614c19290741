// What the fuzz targets share: a property check that names the property
// before it aborts (the fuzzer and the corpus replay both report an abort).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

inline void check(bool ok, const char* property) {
    if (ok) return;
    std::fprintf(stderr, "fuzz property failed: %s\n", property);
    std::abort();
}

}  // namespace qv::fuzz
