// The find scan exactly as defined, window by window: the reference the
// fast scanner is checked against (tests and fuzzing).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "search/find_pattern.h"
#include "search/find_scan.h"

namespace qv::test {

// One scan from a 1-based start: windows of min(11 R, bytes left) bytes
// every 10 R bytes, the first window with a match reporting it.
inline ScanOutcome plain_scan(const std::string& file, int64_t start, bool case_flag,
                              const std::string& find_string, const FindRules& rules) {
    ScanOutcome out;
    const int64_t len = static_cast<int64_t>(file.size());
    if (start < 1 || start > len) return out;
    const int64_t r = rules.rec_len;
    const int64_t window = std::clamp<int64_t>(11 * r, 1, len - start + 1);
    for (int64_t pos = start; pos <= len; pos += 10 * r) {
        std::string w = file.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(window));
        int64_t hit = find_in_window(case_flag, w, find_string, rules);
        out.window = pos;
        if (hit > 0) {
            out.kind = ScanOutcome::Kind::hit;
            out.hit = pos + hit - 1;
            return out;
        }
    }
    return out;
}

// Every hit of a count from start: each scan restarts 3 bytes after a hit.
inline std::vector<int64_t> plain_count(const std::string& file, int64_t start, bool case_flag,
                                        const std::string& find_string, const FindRules& rules) {
    std::vector<int64_t> hits;
    for (;;) {
        ScanOutcome o = plain_scan(file, start, case_flag, find_string, rules);
        if (o.kind != ScanOutcome::Kind::hit) return hits;
        hits.push_back(o.hit);
        start = o.hit + 3;
    }
}

// A fast scanner over bytes in memory.
inline FindScanner memory_scanner(const std::string& file, bool case_flag,
                                  const std::string& find_string, const FindRules& rules,
                                  ScanOptions options) {
    const std::string* f = &file;
    auto read = [f](int64_t off, char* buf, size_t n) {
        if (off >= static_cast<int64_t>(f->size())) return size_t{0};
        size_t got = std::min(n, f->size() - static_cast<size_t>(off));
        std::copy_n(f->data() + off, got, buf);
        return got;
    };
    return FindScanner(read, static_cast<int64_t>(file.size()),
                       parse_find_string(case_flag, find_string, rules.wild_open, rules.wild_close),
                       rules, options);
}

// Every hit of a count with the fast scanner.
inline std::vector<int64_t> fast_count(FindScanner& sc, int64_t start) {
    std::vector<int64_t> hits;
    ScanTick tick = [](int64_t) { return true; };
    for (;;) {
        ScanOutcome o = sc.scan(start, tick);
        if (o.kind != ScanOutcome::Kind::hit) return hits;
        hits.push_back(o.hit);
        start = o.hit + 3;
    }
}

}  // namespace qv::test
