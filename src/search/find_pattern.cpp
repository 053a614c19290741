// The find-string language: byte codes, one wildcard gap, case folding.
#include "search/find_pattern.h"

#include <cmath>

#include "core/line_end.h"
#include "core/text.h"

namespace qv {
namespace {

// Gaps longer than this can never fit in any window; capping keeps the
// position arithmetic far from overflow.
constexpr double kGapCap = 1e15;

// find_text on texts that are already folded as needed.
int64_t find_exact(int64_t start, std::string_view text, std::string_view what) {
    if (text.empty() || start < 1 || start > static_cast<int64_t>(text.size())) return 0;
    if (what.empty()) return start;
    size_t at = text.find(what, static_cast<size_t>(start - 1));
    return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Replaces every byte code, always taking the first "{" as the string then stands.
void replace_codes(std::string& s) {
    for (;;) {
        Delimited d = find_delimited(s, "{", "}");
        if (d.pos == 0) return;
        char byte = static_cast<char>(byte_code_value(d.token));
        s.replace(static_cast<size_t>(d.pos - 1), d.token.size(), 1, byte);
    }
}

}  // namespace

int64_t find_text(bool case_flag, int64_t start, std::string_view text, std::string_view what) {
    if (case_flag) return find_exact(start, text, what);
    return find_exact(start, upper_case(text), upper_case(what));
}

Delimited find_delimited(std::string_view text, std::string_view opening,
                         std::string_view closing) {
    Delimited d;
    if (opening.empty() || closing.empty()) return d;
    size_t open = text.find(opening);
    if (open == std::string_view::npos) return d;
    size_t close = text.find(closing, open + opening.size());
    if (close == std::string_view::npos) return d;
    d.pos = static_cast<int64_t>(open) + 1;
    d.token = std::string(text.substr(open, close - open + 1));
    return d;
}

uint8_t byte_code_value(std::string_view token) {
    double v = parse_number(token.substr(token.empty() ? 0 : 1));
    v = round_even(std::fmod(v, 256.0));
    // The remainder keeps the sign and rounding may reach 256: bring both into 0..255.
    int code = static_cast<int>(v) % 256;
    return static_cast<uint8_t>(code < 0 ? code + 256 : code);
}

std::string expand_byte_codes(std::string_view text) {
    std::string s(text);
    replace_codes(s);
    return s;
}

FindPattern parse_find_string(bool case_flag, std::string_view find_string, char wild_open,
                              char wild_close) {
    FindPattern p;
    p.case_flag = case_flag;
    std::string s = case_flag ? std::string(find_string) : upper_case(find_string);
    replace_codes(s);
    // Codes may have produced lower-case letters; they compare folded too.
    if (!case_flag) s = upper_case(s);
    const std::string opening(1, wild_open), closing(1, wild_close);
    Delimited d = find_delimited(s, opening, closing);
    if (d.pos == 0) {
        p.kind = FindPattern::Kind::plain;
        p.whole = std::move(s);
        return p;
    }
    std::string count = d.token.substr(opening.size());
    if (!count.empty() && count[0] == '?') count[0] = '1';
    double n = parse_number(count);
    const size_t at = static_cast<size_t>(d.pos - 1);
    p.left = s.substr(0, at);
    p.right = s.substr(at + d.token.size() - 1 + closing.size());
    if (n < 0 || n != std::floor(n)) {
        p.kind = FindPattern::Kind::never;
        return p;
    }
    p.kind = FindPattern::Kind::wildcard;
    p.gap = static_cast<int64_t>(std::min(n, kGapCap));
    return p;
}

namespace {

// The first occurrence of what at or after from, remembered so that a
// search for a later from reuses it while it still lies ahead.
struct NextOccurrence {
    std::string_view text, what;
    int64_t from = 0, at = 0;
    int64_t at_or_after(int64_t s) {
        if (from == 0 || s < from || (at != 0 && at < s)) {
            from = s;
            at = find_exact(s, text, what);
        }
        return at;
    }
};

// The same for line ends (an LF, or a CR LF from its CR): the 1-based
// position of the first one that begins at or after s, or 0.
struct NextLineEnd {
    std::string_view text;
    int64_t from = 0, at = 0;
    int64_t at_or_after(int64_t s) {
        if (from == 0 || s < from || (at != 0 && at < s)) {
            from = s;
            const LineEnd e = next_line_end(text, static_cast<size_t>(s - 1));
            at = e.found() ? static_cast<int64_t>(e.at) + 1 : 0;
        }
        return at;
    }
};

}  // namespace

int64_t match_folded(const FindPattern& p, std::string_view window, const FindRules& rules) {
    switch (p.kind) {
        case FindPattern::Kind::never:
            return 0;
        case FindPattern::Kind::plain:
            return find_exact(1, window, p.whole);
        case FindPattern::Kind::wildcard:
            break;
    }
    // Every occurrence of left is tried in turn, the first one that
    // completes a match giving the result: a later occurrence may match
    // where an earlier one does not (case folding makes such earlier
    // occurrences common). Where right must begin moves on with each
    // occurrence, so the searches for right and for the line end only move
    // forward, and once either is missing no later occurrence can match.
    const int64_t w = static_cast<int64_t>(window.size());
    const int64_t l = static_cast<int64_t>(p.left.size());
    // In file mode B left and an exact gap must fit in R bytes.
    if (!rules.ascii_mode && p.gap > 0 && l + p.gap > rules.rec_len) return 0;
    NextOccurrence right{window, p.right};
    NextLineEnd line_end{window};
    for (int64_t a = find_exact(1, window, p.left); a > 0; a = find_exact(a + 1, window, p.left)) {
        const int64_t s = a + l + p.gap;
        if (s > w) return 0;
        int64_t b;
        if (p.gap > 0) {
            b = window.compare(static_cast<size_t>(s - 1), p.right.size(), p.right) == 0 &&
                        s - 1 + static_cast<int64_t>(p.right.size()) <= w
                    ? s
                    : 0;
        } else {
            b = right.at_or_after(s);
            if (b == 0) return 0;
        }
        if (rules.ascii_mode) {
            // Right must begin before the first line end at or after s.
            const int64_t e = line_end.at_or_after(s);
            if (e == 0) return 0;
            if (b > e) b = 0;
        } else if (b - a > rules.rec_len) {
            b = 0;
        }
        if (b > 0) return a;
    }
    return 0;
}

int64_t find_in_window(bool case_flag, std::string_view window, std::string_view find_string,
                       const FindRules& rules) {
    FindPattern p = parse_find_string(case_flag, find_string, rules.wild_open, rules.wild_close);
    if (case_flag) return match_folded(p, window, rules);
    return match_folded(p, upper_case(window), rules);
}

FindRules find_rules_of(const EditorState& st) {
    return FindRules{st.ascii_mode, st.rec_len, st.wild_open, st.wild_close};
}

int64_t find_in_window(const EditorState& st, bool case_flag, std::string_view window,
                       std::string_view find_string) {
    return find_in_window(case_flag, window, find_string, find_rules_of(st));
}

}  // namespace qv
