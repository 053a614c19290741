// The view settings commands. Every answer that is a position, a length or
// a count is read as a whole number (whole_number) before any arithmetic.
#include "display/view_settings.h"

#include <algorithm>

#include "core/record_window.h"
#include "core/text.h"
#include "display/filters.h"
#include "display/record_view.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr std::string_view kMaskQuestion =
    "give COPY MASK, 0=no/ 1=copy (max length=79, Ex.:00110101)?";
constexpr std::string_view kRuler =
    ".........1.........2.........3.........4.........5.........6.........7.........8";
static_assert(kRuler.size() == 80 && kMaskQuestion.size() < 80);

constexpr const char* kUnitLine24 = " LIST MODE  (working only in binary mode)";
constexpr const char* kUnitLine25 =
    " h≡hex   d≡dec   b≡bin  o≡oct  a≡all together (only with record length 1)";
constexpr const char* kFilterLine24 = " DISPLAY FILTER     (working only in binary mode)";
constexpr const char* kFilterLine25 =
    " 1≡default (32-255)   2≡ASCII   3≡only LETTERS  4≡EBDIC to ASCII  5≡user def";

constexpr double kMenuSeconds = 30;
constexpr double kMessageSeconds = 8;
constexpr size_t kConversionBytes = 256;

// The reason of a file failure without the path in front of it (the
// message names the file itself).
std::string reason_of(const Failure& f, const std::string& path) {
    std::string what = f.what();
    const std::string prefix = path + ": ";
    if (what.compare(0, prefix.size(), prefix) == 0) what.erase(0, prefix.size());
    return what;
}

}  // namespace

std::string copy_mask_prompt() {
    std::string p(kMaskQuestion);
    p.resize(80, ' ');
    return p + std::string(kRuler);
}

void line_number_command(EditorState& st) {
    std::string answer;
    prompt_line(st, {23, 5}, kLinePrompt, answer);
    // The key was the command's: in overtype mode it is not typed as byte 12.
    consume_key(st);
    if (!holds_number(answer)) return;
    st.cur_row = clamp(whole_number(answer), 1, std::max<int64_t>(1, st.max_row_cur)).value;
}

bool record_length_command(EditorState& st) {
    std::string answer = default_number(st.rec_len);
    prompt_line(st, {24, 1}, kRecordLengthPrompt, answer);
    // The limited length is compared: an answer that leaves the length
    // as it is (0 with length 1, 5000 with 1024) does not restart the view.
    const int64_t n = clamp(whole_number(answer), 1, kMaxRecordLength).value;
    if (n == st.rec_len) return false;
    st.rec_len = n;
    consume_key(st);
    reset_view(st);
    return true;
}

void list_unit_command(EditorState& st) {
    const int k = key_prompt(st, 7, 0, 14, kUnitLine24, cp437(kUnitLine25), kMenuSeconds);
    // The old unit's columns and header go; the next draw_view redraws the
    // window. The colours are those the question left (7 on 0).
    TextScreen& scr = st.screen();
    for (int row = 3; row <= 23; ++row) {
        scr.locate({row, 1});
        scr.print(std::string(80, ' '));
    }
    switch (k) {
        case 'h':
            st.unit = "hex";
            break;
        case 'd':
            st.unit = "dec";
            break;
        case 'b':
            st.unit = "bin";
            break;
        case 'o':
            st.unit = "oct";
            break;
        case 'a':
            st.unit = "all";
            break;
        default:
            break;
    }
}

void load_conversion_file(EditorState& st, const std::string& path) {
    FileHandle f;
    f.open(path, FileHandle::Mode::read);
    st.filter_current = f.read_at(0, kConversionBytes);
}

void refilter_buffer(EditorState& st) {
    // Mode A: only the lines this load cut (and the line holding the
    // Ctrl-Z); lines beyond show the end-of-file marker and keep it.
    const int64_t last = st.ascii_mode
                             ? std::min<int64_t>(EditorState::buffer_lines, st.max_row + 1)
                             : EditorState::buffer_lines;
    for (int64_t i = 1; i <= last; ++i) {
        BufferLine& l = st.record_buffer[static_cast<size_t>(i)];
        l.shown = apply_filter(st.filter_current, l.raw);
    }
}

void display_filter_command(EditorState& st) {
    const int k = key_prompt(st, 7, 0, 14, kFilterLine24, cp437(kFilterLine25), kMenuSeconds);
    if (k >= '1' && k <= '4') st.filter_current = st.filter_tables[static_cast<size_t>(k - '1')];
    if (k == '5') {
        FileName file = prompt_file_name(st, {24, 1}, kConversionPrompt,
                                         {st.conversion_file_path, st.conversion_file_name});
        if (!file.shown.empty()) {
            file.shown = upper_case(file.shown);
            st.conversion_file_name = file.shown;
            st.conversion_file_path = file.path;
            try {
                load_conversion_file(st, file.path);
            } catch (const Failure& f) {
                error_message(st, " cannot load " + file.shown + ": " + reason_of(f, file.path),
                              kMessageSeconds);
                handle_failure(st, f);
            }
        }
    }
    refilter_buffer(st);
}

void record_offset_command(EditorState& st) {
    std::string answer = default_number(st.rec_offset);
    prompt_line(st, {24, 1}, kRecordOffsetPrompt, answer);
    st.rec_offset = clamp(whole_number(answer), 0, kMaxRecordOffset).value;
    reset_view(st);
}

void copy_mask_command(EditorState& st) {
    std::string answer = st.copy_mask;
    const std::string prompt = copy_mask_prompt();
    for (;;) {
        prompt_line(st, {22, 1}, prompt, answer);
        if (answer.size() <= kMaxCopyMask) break;
        // Too long: offered again as it stands, never cut and never stored.
        error_beep(st);
    }
    st.copy_mask = answer;
}

bool file_mode_command(EditorState& st) {
    std::string answer = st.mode_letter;
    prompt_line(st, {24, 1}, kFileModePrompt, answer);
    answer = upper_case(answer);
    if (answer == st.mode_letter) return false;
    st.mode_letter = answer;
    if (answer == "B") st.ascii_mode = false;
    if (answer == "A") st.ascii_mode = true;
    st.saved_buf_pos = 0;
    st.screen().clear();
    return true;
}

void percentage_jump(EditorState& st) {
    const int64_t n = st.key_code - (scan::Alt1 - 1);
    // Mode B counts the tenths in the bytes after the record offset, where
    // the records are; n tenths rounded down, without overflow.
    const int64_t whole = st.ascii_mode ? st.file_len : record_bytes(st);
    st.buf_pos = whole / 10 * n + whole % 10 * n / 10;
    refresh_buffer(st, BufferShift::none);
    keep_key_for_cursor_step(st);
    if (st.ascii_mode) {
        // The cursor keeps its line, within the lines the new chunk holds.
        st.max_row_cur = text_row_limit(st);
        st.cur_row = clamp(st.cur_row, 1, st.max_row_cur).value;
    }
}

}  // namespace qv
