// The find scan exactly as defined, window by window: the reference the
// fast scanner and the window matcher are checked against (tests and
// fuzzing). Its window matcher shares only the parsing of the find string
// with the code under test: it tries every position of the window, by
// the definition of a match starting there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "search/find_pattern.h"
#include "search/find_scan.h"

namespace qv::test {

// Whether what stands in text at the 1-based position at, wholly inside it.
inline bool stands_at(std::string_view text, int64_t at, std::string_view what) {
    return at >= 1 &&
           at - 1 + static_cast<int64_t>(what.size()) <= static_cast<int64_t>(text.size()) &&
           text.substr(static_cast<size_t>(at - 1), what.size()) == what;
}

// The first position at or after from where what stands, 0 when none (an
// empty what stands at from when from lies inside the text).
inline int64_t first_at(std::string_view text, int64_t from, std::string_view what) {
    for (int64_t i = from; i <= static_cast<int64_t>(text.size()); ++i)
        if (stands_at(text, i, what)) return i;
    return 0;
}

// Whether a match of the parsed pattern starts at position a of the
// (folded) window.
inline bool match_starts_at(const FindPattern& p, std::string_view w, int64_t a,
                            const FindRules& rules) {
    switch (p.kind) {
        case FindPattern::Kind::never:
            return false;
        case FindPattern::Kind::plain:
            return stands_at(w, a, p.whole);
        case FindPattern::Kind::wildcard:
            break;
    }
    if (!stands_at(w, a, p.left)) return false;
    const int64_t s = a + static_cast<int64_t>(p.left.size()) + p.gap;
    // Where right begins: exactly at s, or for gap 0 its first place from s.
    // (An empty right stands only at a position inside the window.)
    const bool inside = s <= static_cast<int64_t>(w.size());
    int64_t b = p.gap > 0 ? (inside && stands_at(w, s, p.right) ? s : 0) : first_at(w, s, p.right);
    if (b == 0) return false;
    if (rules.ascii_mode) {
        // The first line end that begins at or after s: a CR LF, or an LF
        // without a CR before it (an LF whose CR lies before s is the tail
        // of a line end that began earlier).
        int64_t e = 0;
        for (int64_t x = s; x <= static_cast<int64_t>(w.size()) && e == 0; ++x) {
            const bool crlf = stands_at(w, x, "\r\n");
            const bool lone_lf = stands_at(w, x, "\n") && !stands_at(w, x - 1, "\r");
            if (crlf || lone_lf) e = x;
        }
        return e > 0 && b <= e;
    }
    return b - a <= rules.rec_len;
}

// The window matcher by its definition: the first position where a match starts.
inline int64_t reference_match(bool case_flag, std::string_view window,
                               const std::string& find_string, const FindRules& rules) {
    const FindPattern p =
        parse_find_string(case_flag, find_string, rules.wild_open, rules.wild_close);
    const std::string w = case_flag ? std::string(window) : upper_case(window);
    for (int64_t a = 1; a <= static_cast<int64_t>(w.size()); ++a)
        if (match_starts_at(p, w, a, rules)) return a;
    return 0;
}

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
        int64_t hit = reference_match(case_flag, w, find_string, rules);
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

// The window matcher toward the start, by its definition: the last
// position where a match starts.
inline int64_t reference_match_last(bool case_flag, std::string_view window,
                                    const std::string& find_string, const FindRules& rules) {
    const FindPattern p =
        parse_find_string(case_flag, find_string, rules.wild_open, rules.wild_close);
    const std::string w = case_flag ? std::string(window) : upper_case(window);
    for (int64_t a = static_cast<int64_t>(w.size()); a >= 1; --a)
        if (match_starts_at(p, w, a, rules)) return a;
    return 0;
}

// One scan toward the start from a 1-based end: windows of min(11 R, end)
// bytes ending at end and every 10 R bytes before it (the last one cut at
// the first byte), the first window with a match reporting its last one.
inline ScanOutcome plain_scan_backward(const std::string& file, int64_t end, bool case_flag,
                                       const std::string& find_string, const FindRules& rules) {
    ScanOutcome out;
    const int64_t len = static_cast<int64_t>(file.size());
    if (end < 1 || end > len) return out;
    const int64_t r = rules.rec_len;
    const int64_t window = std::min<int64_t>(11 * r, end);
    for (int64_t e = end;; e -= 10 * r) {
        const int64_t s = std::max<int64_t>(1, e - window + 1);
        std::string w = file.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
        int64_t hit = reference_match_last(case_flag, w, find_string, rules);
        out.window = s;
        if (hit > 0) {
            out.kind = ScanOutcome::Kind::hit;
            out.hit = s + hit - 1;
            return out;
        }
        if (s == 1) return out;
    }
}

// Every hit of Alt+B and "c" from an end: each scan ends before the hit.
inline std::vector<int64_t> plain_count_backward(const std::string& file, int64_t end,
                                                 bool case_flag, const std::string& find_string,
                                                 const FindRules& rules) {
    std::vector<int64_t> hits;
    for (;;) {
        ScanOutcome o = plain_scan_backward(file, end, case_flag, find_string, rules);
        if (o.kind != ScanOutcome::Kind::hit) return hits;
        hits.push_back(o.hit);
        end = o.hit - 1;
    }
}

}  // namespace qv::test
