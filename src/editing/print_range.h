// Alt+P: a range of bytes of the work file on the line printer, one byte
// per line (position, decimal, binary, hexadecimal) under a heading of the
// work file's name, the date and the time, again after every 60 lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// The printer line of 80 columns and its rules: text advances the column
// by its characters of code 32 or more and ends the line when it reaches
// column 80 (a text of at most 80 that does not fit starts a new line
// first); numbers in the free number form; tab to a column; next zone of
// 14 columns. The bytes to send collect here until taken.
class PrinterLine {
  public:
    void text(std::string_view s);
    void line_end();
    void number(int64_t n);
    // The next character goes to column col (1-based); a new line first
    // when the line is already there or past it.
    void tab(int col);
    // Blanks up to the next zone start (1, 15, 29, 43, 57); a line end
    // instead where that zone would not end within the line.
    void next_zone();

    int column() const { return col_; }  // printable characters since the line end
    size_t pending() const { return out_.size(); }
    std::string take();

  private:
    std::string out_;
    int col_ = 0;

    void put(char c);
};

// The heading: the name from column 10 (on later pages a form feed first
// and the name after 11 blanks), then the date and the time in the next
// zones. Control codes in the name are printed as blanks.
void print_heading(PrinterLine& pr, std::string_view name, std::string_view date,
                   std::string_view time, bool after_form_feed);
// One byte line: « 1 .     65    01000001    &H41». When the printout's last
// position has 7 digits or more, its columns move right by the extra digits
// on every line of it, so they stay in place down the page.
void print_byte_line(PrinterLine& pr, int64_t pos, uint8_t value, int64_t last_pos);

// Alt+P: both prompts, then the printout; a key stops it after the line
// being printed, the first printer failure stops it with a message.
void print_range(EditorState& st);

// The red " printer not ready: REASON" message. Keys typed before it (to
// stop a printout that was waiting for the printer) are dropped, so that
// it stays up until a key pressed after it appears.
void printer_not_ready(EditorState& st);

}  // namespace qv
