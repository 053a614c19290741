// The find-string language and the window matcher. A find string holds
// ordinary bytes, byte codes between "{" and "}" and at most one wildcard
// gap between the wildcard delimiters ("#" count "#"). Matching answers, for
// one window of bytes, the 1-based position of the match or 0.
//
// The matcher is split in two so that a scan over a large file can parse
// the find string once: parse_find_string() turns the typed text into a
// FindPattern, match_folded() tests one window against it. find_in_window()
// is the whole definition for one window (parse, fold, match).
//
// Byte codes: the number between the braces is taken modulo 256 (keeping
// its sign), rounded half to even, and then reduced into 0..255 (so -1 gives
// 255 and 255.7 gives 0); every code therefore stands for exactly one byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// The editor settings a window match depends on.
struct FindRules {
    bool ascii_mode = false;  // file mode A: the gap may not pass the first line end
    int64_t rec_len = 16;     // file mode B: right must begin within rec_len bytes of the match
    char wild_open = '#';
    char wild_close = '#';
};

// A parsed find string. Literals are upper-cased when case is ignored, so
// they compare byte for byte against an upper-cased window.
struct FindPattern {
    enum class Kind { plain, wildcard, never };
    Kind kind = Kind::plain;
    bool case_flag = true;  // true: upper and lower case differ
    std::string whole;      // plain: the string searched for
    std::string left;       // wildcard: the part before the gap
    std::string right;      // wildcard: the part after the gap
    int64_t gap = 0;        // wildcard: exact gap length, 0 for "any allowed gap"
};

// Delimited token: the text from the opening delimiter up to and including
// the first character of the closing one; pos is 1-based, 0 when absent.
struct Delimited {
    int64_t pos = 0;
    std::string token;
};

// Position (1-based) of the first occurrence of what in text at or after
// start; 0 when none or when start lies beyond the text. An empty what is
// found at start in a non-empty text. Case is folded when case_flag is false.
int64_t find_text(bool case_flag, int64_t start, std::string_view text, std::string_view what);

// The first opening delimiter and the first closing one after it.
Delimited find_delimited(std::string_view text, std::string_view opening, std::string_view closing);

// The byte a code token ("{" number "}") stands for.
uint8_t byte_code_value(std::string_view token);

// The text with every byte code replaced by its byte, as a find string
// reads them (case unchanged, wildcard delimiters left as they are).
std::string expand_byte_codes(std::string_view text);

// Parses a find string as typed: folds case when asked, replaces the byte
// codes and splits at the first wildcard pair.
FindPattern parse_find_string(bool case_flag, std::string_view find_string, char wild_open,
                              char wild_close);

// Tests one window (already upper-cased when the pattern ignores case);
// returns the 1-based position of the match or 0. A wildcard pattern tries
// each occurrence of its left part in turn; the first that completes a
// match (right part, gap and its limit) is the result.
int64_t match_folded(const FindPattern& p, std::string_view window, const FindRules& rules);

// The whole matcher for one window: position of the match or 0.
int64_t find_in_window(bool case_flag, std::string_view window, std::string_view find_string,
                       const FindRules& rules);

// The same, with the file mode, record length and delimiters of the editor.
int64_t find_in_window(const EditorState& st, bool case_flag, std::string_view window,
                       std::string_view find_string);

// The rules of the editor state.
FindRules find_rules_of(const EditorState& st);

}  // namespace qv
