// Fuzzes the find string and the window: the matcher must not crash, it
// must give the first position where a match starts (the reference tries
// every position), and the fast scan must report exactly the hits of the
// window-by-window scan. Seeds: corpus/find/.
// Input: four setting bytes (case, mode and instruction set; record
// length; block size and alignment; start), then the find string up to the
// first byte 0, then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/find_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool case_flag = data[0] & 1;
    qv::FindRules rules{(data[0] & 2) != 0, 1 + data[1] % 24, '#', '#'};
    const size_t block = 8 + data[2] % 64;
    std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
    size_t nul = rest.find('\0');
    std::string find = rest.substr(0, std::min<size_t>(nul, 64));
    std::string file = nul == std::string::npos ? rest : rest.substr(nul + 1);
    if (file.empty() || file.size() > 4096) return 0;
    const int64_t start = 1 + data[3] % static_cast<int64_t>(file.size());

    const int64_t in_window = qv::find_in_window(case_flag, file, find, rules);
    // The reference matcher is quadratic: whole files as one window only when short.
    if (file.size() <= 512 &&
        in_window != qv::test::reference_match(case_flag, file, find, rules)) {
        std::abort();
    }
    constexpr qv::SimdLevel kLevels[] = {qv::SimdLevel::best, qv::SimdLevel::sse2,
                                         qv::SimdLevel::scalar, qv::SimdLevel::best};
    qv::SimdLevel level = kLevels[(data[0] >> 2) & 3];
    if (!qv::simd_available(level)) level = qv::SimdLevel::best;
    const qv::ScanOptions options{block, size_t{1} + (data[2] >> 6), level};
    qv::FindScanner sc = qv::test::memory_scanner(file, case_flag, find, rules, options);
    if (qv::test::fast_count(sc, start) !=
        qv::test::plain_count(file, start, case_flag, find, rules)) {
        std::abort();
    }
    return 0;
}
