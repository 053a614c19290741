// The message area (rows 24 and 25), single-key questions with a time
// limit, the one-line prompt editor, the error beep and discarding keys.
#pragma once

#include <string>
#include <string_view>

#include "core/editor_state.h"
#include "core/screen_pos.h"
#include "platform/files.h"
#include "platform/text_screen.h"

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
// Edits text (the default on entry, the answer on return) after the
// prompt, which starts at `at`. F3 throws PromptAborted. True when the answer is
// the default as offered: Enter with no key that changed it, or an emptied
// answer (which counts as the default); a default typed again is an answer
// of its own.
bool prompt_line(EditorState& st, ScreenPos at, std::string_view prompt, std::string& text);
// The answer at a prompt for a file name whose default is a file already
// looked up: whether the default was accepted unchanged (prompt_line's
// result), else the name typed without the blanks around it (as on DOS).
struct FileAnswer {
    bool unchanged = false;
    std::string typed;
};
FileAnswer prompt_file_answer(EditorState& st, ScreenPos at, std::string_view prompt,
                              const std::string& offered);
// The file an answer means: the offered one (`shown` the text offered,
// `path` the file it stands for) when it was accepted unchanged, else the
// name typed, looked up as typed (lookup_answer) and shown as typed; an
// answer of nothing but blanks is an empty name.
FileName answer_file(const FileAnswer& answer, const FileName& offered);
// Both in one: asks, then looks the answer up.
FileName prompt_file_name(EditorState& st, ScreenPos at, std::string_view prompt,
                          const FileName& offered);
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
