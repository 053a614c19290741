// The message area (rows 24 and 25), single-key questions with a time
// limit, the one-line prompt editor, the error beep and discarding keys.
#pragma once

#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

constexpr char kMarker = '\xF0';  // "≡": marks the key name written before it

// A time limit that never runs out: the question waits for a key.
constexpr double kUntilKey = 1e300;

// Prints text at the cursor, wrapping at column 80.
void print_wrapped(TextScreen& scr, std::string_view text);
// Prints text with the key name before each marker in the highlight colour.
void print_marked(TextScreen& scr, std::string_view text, int normal, int bg, int highlight);
// Draws the two message lines (each cut to 79 characters); colours 7 on 0 after.
void show_key_lines(EditorState& st, int normal, int bg, int highlight, std::string_view line24,
                    std::string_view line25);
// Shows the lines, waits at most |limit| seconds (kUntilKey: without a
// limit) for a key and returns the code of its first character (0 for an extended key or no key).
// Blanks the message area again unless the limit is negative.
int key_prompt(EditorState& st, int normal, int bg, int highlight, std::string_view line24,
               std::string_view line25, double limit);
// Edits text (the default on entry, the answer on return) at a row and
// column after the prompt. F3 throws PromptAborted.
void prompt_line(EditorState& st, int col, int row, std::string_view prompt, std::string& text);
// The error beep and a red message for up to limit seconds, with row 25
// saying "  press any key ...". A message longer than a row takes rows 23
// and 24 (broken at a blank where one fits, row 23 drawn again after the
// wait); one longer than two rows has its longest word (a file name,
// mostly) shortened in the middle, marked by "...".
void error_message(EditorState& st, std::string_view text, double limit);
// The error tone: 220 Hz, about 55 ms sounding of 62 ms.
void error_beep(EditorState& st);
// Drops every key that is waiting.
void flush_keys(EditorState& st);

}  // namespace qv
