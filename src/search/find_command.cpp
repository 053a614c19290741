// Find and count hits over the work file: prompts, the fast scan, the
// progress line at a bounded rate, the hit display and the end message.
#include "search/find_command.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/record_window.h"
#include "core/text.h"
#include "display/record_view.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "search/find_backward.h"
#include "search/find_scan.h"

namespace qv {
namespace {

constexpr std::string_view kFindPromptHead = "find string?  (wildcard between '";
constexpr std::string_view kCasePrompt = "difference between lower case and upper case? ";
constexpr std::string_view kContinueLine =
    " C\xF0"
    "continue search    SPACE\xF0"
    "back to editor ";
constexpr std::string_view kNotFoundLine =
    " string not found   SPACE\xF0"
    "back to editor";
constexpr double kProgressInterval = 0.03;  // seconds between progress lines
constexpr double kContinueLimit = 120, kNotFoundLimit = 30;

std::string find_prompt(const EditorState& st) {
    return std::string(kFindPromptHead) + st.wild_open + "' and '" + st.wild_close +
           "'       code between {} )? ";
}

}  // namespace

// Row 24, column 1, in the current colours.
void draw_find_progress(EditorState& st, int64_t window_pos) {
    st.screen().locate({24, 1});
    // Exactly the message area's 79 columns: a long find string must not run
    // into column 80 or row 25, which nothing blanks again, and no tail of an
    // earlier "found at pos" line may stay behind it.
    std::string line = find_progress_text(st.find_string, window_pos, st.rec_len);
    line.resize(79, ' ');
    st.screen().print(line);
}

void show_find_hit(EditorState& st, int64_t window_pos, int64_t hit, int64_t counter) {
    st.buf_pos = window_start(st, window_pos);
    refresh_buffer(st, BufferShift::none);
    TextScreen& scr = st.screen();
    scr.locate({24, 1});
    scr.print(std::string(79, ' '));
    scr.locate({24, 1});
    scr.print("found at pos" + free_number(hit) + "   " + default_number(counter) + "hits");
    const int64_t lines = loaded_lines(st);
    st.cur_row = 1;
    st.cur_col = 1;
    for (int64_t i = 1; i <= lines; ++i) {
        const int64_t pos = st.record_buffer[static_cast<size_t>(i)].pos;
        if (pos > hit) continue;
        st.cur_row = i;
        st.cur_col = hit - pos + 1;
    }
    // In file mode A the column limit is the hit line's length (as the
    // next cursor step sets it), not that of the line the cursor was on.
    if (st.ascii_mode) st.max_col = line_length(st, st.cur_row);
    // The cursor may reach every line of the fresh load, so a hit in the
    // last loaded record (near the end of the file) is shown under it.
    st.max_row_cur =
        std::max<int64_t>(st.cur_row, st.ascii_mode ? std::max<int64_t>(1, lines) : st.max_row);
}

bool key_stops(Console& con) {
    if (!con.key_waiting()) return false;
    con.wait_key(0);
    return true;
}

namespace {

// The scans of one command after its prompts: find stops at each hit and
// asks whether to go on; count runs to the end. Ends with the not-found
// message unless a key stopped the scan or find ended at a hit. Find
// backward scans from the byte before the cursor toward the first byte
// and goes on from the byte before each hit.
void scan_and_report(EditorState& st, bool count_mode, bool backward, bool case_flag) {
    const FindRules rules = find_rules_of(st);
    const FindPattern pattern =
        parse_find_string(case_flag, st.find_string, rules.wild_open, rules.wild_close);
    std::optional<FindScanner> forward;
    std::optional<BackwardScanner> reverse;
    if (backward)
        reverse.emplace(file_backward_scanner(*st.work_file, st.file_len, pattern, rules));
    else
        forward.emplace(file_scanner(*st.work_file, st.file_len, pattern, rules));
    Console& con = *st.console;
    double last_drawn = -1;
    // Progress line at a bounded rate; a waiting key stops the scan.
    auto tick = [&](int64_t window_pos) {
        const double now = con.clock_seconds();
        if (last_drawn < 0 || now - last_drawn >= kProgressInterval || now < last_drawn) {
            draw_find_progress(st, window_pos);
            con.present_throttled();
            last_drawn = now;
        }
        return !key_stops(con);
    };

    int64_t hits = 0, pos = backward ? st.cur_pos - 1 : st.cur_pos, last_hit = 0, last_window = 0;
    double last_check = con.clock_seconds();
    for (;;) {
        const ScanOutcome out = backward ? reverse->scan(pos, tick) : forward->scan(pos, tick);
        if (out.kind != ScanOutcome::Kind::hit) {
            // Count mode has moved to its last hit on the way.
            if (hits > 0) show_find_hit(st, last_window, last_hit, hits - 1);
            if (out.window > 0) draw_find_progress(st, out.window);
            if (out.kind == ScanOutcome::Kind::stopped) return;
            break;
        }
        if (count_mode) {
            ++hits;
            last_hit = out.hit;
            last_window = out.window;
            pos = out.hit + 3;
            // Hits close together pass no window without one: look for a
            // key between them too, at the same bounded rate.
            const double now = con.clock_seconds();
            if (now - last_check >= kProgressInterval || now < last_check) {
                last_check = now;
                draw_find_progress(st, out.window);
                con.present_throttled();
                if (key_stops(con)) {
                    show_find_hit(st, last_window, last_hit, hits - 1);
                    draw_find_progress(st, out.window);
                    return;
                }
            }
            continue;
        }
        draw_find_progress(st, out.window);
        show_find_hit(st, out.window, out.hit, hits);
        draw_view(st);
        if (key_prompt(st, 7, 0, 14, kContinueLine, "", kContinueLimit) != 'c') return;
        pos = backward ? out.hit - 1 : out.hit + 3;
    }
    error_beep(st);
    key_prompt(st, 7, 4, 14, kNotFoundLine, default_number(hits) + " hits", kNotFoundLimit);
}

}  // namespace

std::string find_progress_text(const std::string& find_string, int64_t window_pos,
                               int64_t rec_len) {
    return "seeking for  " + find_string + " in record " +
           free_number(window_pos / std::max<int64_t>(1, rec_len));
}

void find_command(EditorState& st) {
    if (st.key_len != 2 ||
        (st.key_code != scan::AltF && st.key_code != scan::AltH && st.key_code != scan::AltB))
        return;
    const bool count_mode = st.key_code == scan::AltH;
    const bool backward = st.key_code == scan::AltB;
    prompt_line(st, {23, 1}, find_prompt(st), st.find_string);
    std::string answer = "Y";
    prompt_line(st, {24, 1}, kCasePrompt, answer);
    const bool case_flag = upper_case(answer) == "Y";
    // A read failure ends the scan under the failure policy in force.
    attempt(st, [&] { scan_and_report(st, count_mode, backward, case_flag); });
}

}  // namespace qv
