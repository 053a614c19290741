#include "editing/print_range.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "input/prompt.h"
#include "platform/files.h"

namespace qv {
namespace {

constexpr int kWidth = 80;            // printer line width
constexpr int kZone = 14;             // columns of a print zone
constexpr int kPageLines = 60;        // byte lines between headings
constexpr size_t kReadBytes = 65536;  // work file bytes read at once
constexpr size_t kSendBytes = 16384;  // printer bytes collected before sending

int digits_of(int64_t n) {
    int d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

std::string binary8(uint8_t v) {
    std::string s(8, '0');
    for (int i = 0; i < 8; ++i) {
        if (v & (0x80 >> i)) s[static_cast<size_t>(i)] = '1';
    }
    return s;
}

std::string hex_upper(uint8_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    if (v >= 16) s.push_back(kDigits[v >> 4]);
    s.push_back(kDigits[v & 15]);
    return s;
}

}  // namespace

void printer_not_ready(EditorState& st) {
    std::string why = st.console->printer_problem();
    flush_keys(st);
    error_message(st, " printer not ready: " + (why.empty() ? std::string("no reason given") : why),
                  kUntilKey);
}

namespace {

void heading(EditorState& st, PrinterLine& pr, bool after_form_feed) {
    print_heading(pr, st.work_name, st.console->date_text(), st.console->time_text(),
                  after_form_feed);
}

// Sends what the line collected; false when the printout ends here: the
// printer is not ready (the red message said why), or a key pressed while
// it took nothing stopped it (and was taken).
bool send(EditorState& st, PrinterLine& pr) {
    std::string bytes = pr.take();
    if (bytes.empty()) return true;
    switch (st.console->printer_write(bytes)) {
        case PrinterSend::sent:
            return true;
        case PrinterSend::not_ready:
            printer_not_ready(st);
            return false;
        case PrinterSend::stopped:
            st.console->wait_key(0);
            st.console->printer_end_job();
            show_key_lines(st, 7, 0, 14, " printout stopped: the printer was taking no data", "");
            return false;
    }
    return false;
}

// Ends the print job; false (after the message) when the printer failed.
bool end_job(EditorState& st) {
    if (st.console->printer_end_job()) return true;
    printer_not_ready(st);
    return false;
}

// The byte lines from f to t; false when the printout was stopped.
bool print_lines(EditorState& st, PrinterLine& pr, int64_t f, int64_t t) {
    std::vector<char> buf(kReadBytes);
    int64_t lines = 0;
    for (int64_t p = f; p <= t;) {
        size_t want = static_cast<size_t>(std::min<int64_t>(kReadBytes, t - p + 1));
        size_t got = 0;
        try {
            got = st.work_file->read_into(p - 1, buf.data(), want);
        } catch (const Failure& e) {
            if (!send(st, pr)) return false;
            error_message(st, std::string(" printout stopped: ") + e.what(), 8);
            return false;
        }
        if (got == 0) break;  // the file ended early
        for (size_t i = 0; i < got; ++i, ++p) {
            print_byte_line(pr, p, static_cast<uint8_t>(buf[i]), t);
            if (++lines % kPageLines == 0) heading(st, pr, true);
            if (pr.pending() >= kSendBytes && !send(st, pr)) return false;
            if (st.console->key_waiting()) {
                // The key only stops the printout; it is no command.
                if (!send(st, pr)) return false;
                st.console->wait_key(0);
                end_job(st);
                show_key_lines(st, 7, 0, 14, " printout stopped after byte nr." + free_number(p),
                               "");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void PrinterLine::put(char c) {
    out_.push_back(c);
    if (static_cast<uint8_t>(c) < 32) return;
    if (++col_ == kWidth) line_end();
}

void PrinterLine::text(std::string_view s) {
    auto printable =
        std::count_if(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) >= 32; });
    if (printable <= kWidth && col_ + printable > kWidth) line_end();
    for (char c : s) put(c);
}

void PrinterLine::line_end() {
    out_ += "\r\n";
    col_ = 0;
}

void PrinterLine::number(int64_t n) {
    text(free_number(n));
}

void PrinterLine::tab(int col) {
    if (col_ >= col) line_end();
    while (col_ + 1 < col) put(' ');
}

void PrinterLine::next_zone() {
    const int next = (col_ / kZone + 1) * kZone;
    if (next + kZone >= kWidth) {
        line_end();
        return;
    }
    while (col_ < next) put(' ');
}

std::string PrinterLine::take() {
    std::string s;
    s.swap(out_);
    return s;
}

void print_heading(PrinterLine& pr, std::string_view name, std::string_view date,
                   std::string_view time, bool after_form_feed) {
    if (after_form_feed) {
        pr.text("\f");
        pr.text("           ");
    } else {
        pr.tab(10);
    }
    // A file name's control codes would drive the printer.
    std::string shown(name);
    for (char& c : shown) {
        if ((static_cast<uint8_t>(c) < 32 && c != '\0') || c == '\x7F') c = ' ';
    }
    pr.text(shown);
    pr.next_zone();
    pr.text(date);
    pr.next_zone();
    pr.text(time);
    pr.line_end();
}

void print_byte_line(PrinterLine& pr, int64_t pos, uint8_t value, int64_t last_pos) {
    const int extra = std::max(0, digits_of(std::max(pos, last_pos)) - 6);
    pr.number(pos);
    pr.text(".");
    pr.tab(10 + extra);
    pr.number(value);
    pr.tab(18 + extra);
    pr.text(binary8(value));
    pr.tab(30 + extra);
    pr.text("&H" + hex_upper(value));
    pr.line_end();
}

void print_range(EditorState& st) {
    std::string from = "1";
    prompt_line(st, {24, 1}, "print from byte nr.? ", from);
    int64_t f = whole_number(from);
    std::string to = default_number(st.file_len);
    prompt_line(st, {24, 1}, "print up to  byte nr.? ", to);
    int64_t t = whole_number(to);
    if (f > t) return;
    // Only bytes of the file are printed.
    f = std::max<int64_t>(f, 1);
    t = std::min(t, st.file_len);
    if (f > t) {
        error_message(
            st, " nothing to print: the bytes of this file are 1 to" + default_number(st.file_len),
            8);
        return;
    }
    show_key_lines(st, 7, 0, 14,
                   " printing bytes" + free_number(f) + "to" + free_number(t) +
                       "...   any key stops the printout",
                   "");
    st.console->present();
    PrinterLine pr;
    heading(st, pr, false);
    if (!send(st, pr) || !print_lines(st, pr, f, t) || !send(st, pr) || !end_job(st)) return;
    // The help line comes back with the next pass.
    show_key_lines(st, 7, 0, 14, "", "");
}

}  // namespace qv
