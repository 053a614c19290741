// Shared by the benchmarks that work on a huge file: a sparse file that
// takes no disk space, and the process's peak memory.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::bench {

// A sparse file of len bytes in the temporary directory, removed when the
// benchmark ends.
struct SparseFile {
    std::string name;
    SparseFile(const std::string& stem, int64_t len) {
        name = (std::filesystem::temp_directory_path() /
                (stem + "-" + std::to_string(::getpid()) + ".bin"))
                   .string();
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f || ::ftruncate(fileno(f), len) != 0) std::abort();
        std::fclose(f);
    }
    ~SparseFile() { std::remove(name.c_str()); }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;
};

// Peak resident memory of this process in KiB.
inline double max_rss_kib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss);  // KiB on Linux
}

}  // namespace qv::bench
