// Replace over the work copy: the three questions, the hit by hit choice,
// replace-all in batches through the journal, and the end message.
#include "search/replace_command.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/text.h"
#include "display/record_view.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "search/find_command.h"
#include "search/find_scan.h"
#include "workfile/work_edits.h"

namespace qv {
namespace {

constexpr std::string_view kWhatPrompt = "replace string?  (code between {} )? ";
constexpr std::string_view kWithPrompt = "replace with?  (as many bytes, code between {} )? ";
constexpr std::string_view kCasePrompt = "difference between lower case and upper case? ";
constexpr std::string_view kChoiceLine =
    " r\xF0"
    "replace   a\xF0"
    "all   s\xF0"
    "skip   SPACE\xF0"
    "back to editor";
constexpr std::string_view kBackLine =
    "   SPACE\xF0"
    "back to editor";
constexpr double kChoiceLimit = 120, kEndLimit = 30, kRefusalLimit = 30;
constexpr double kProgressInterval = 0.03;  // seconds between progress lines
// Replace-all writes the runs of this many bytes at a time: one journal
// write for their slots, then the bytes.
constexpr size_t kBatchBytes = 16384;

// The progress line at a bounded rate; a waiting key stops the scan.
struct Progress {
    EditorState* st;
    double last_drawn = -1;
    bool operator()(int64_t window_pos) {
        const double now = st->console->clock_seconds();
        if (last_drawn < 0 || now - last_drawn >= kProgressInterval || now < last_drawn) {
            draw_find_progress(*st, window_pos);
            st->console->present_throttled();
            last_drawn = now;
        }
        return !key_stops(*st->console);
    }
};

// The bytes a hit covers now, read in place from a view of the work copy
// that moves on in large pieces, so that replace-all reads no byte with a
// call of its own; empty where the view cannot give them (the journal
// then reads them itself).
class OldBytes {
  public:
    explicit OldBytes(const FileHandle& file, int64_t length)
        : source_(mapped_source(file)), length_(length) {}
    std::string at(int64_t offset, size_t n) {
        const auto end = offset + static_cast<int64_t>(n);
        if (!view_ || offset < start_ || end > end_) {
            start_ = offset - offset % kAlign;
            const auto want = static_cast<size_t>(std::min<int64_t>(kPiece, length_ - start_));
            size_t got = 0;
            view_ = source_->view(start_, want, &got);
            end_ = start_ + static_cast<int64_t>(got);
            if (end > end_) return {};
        }
        std::string s;
        if (!source_->guarded([&] { s.assign(view_ + (offset - start_), n); })) {
            view_ = nullptr;
            return {};
        }
        return s;
    }

  private:
    static constexpr int64_t kPiece = int64_t{16} << 20, kAlign = 4096;
    std::unique_ptr<ScanSource> source_;
    int64_t length_;
    const char* view_ = nullptr;
    int64_t start_ = 0, end_ = 0;
};

// The parts of one replace after its questions.
struct Replace {
    Replace(EditorState& s, FindScanner sc, std::string b)
        : st(s), scanner(std::move(sc)), bytes(std::move(b)), old(*s.work_file, s.file_len) {}
    EditorState& st;
    FindScanner scanner;
    std::string bytes;  // what goes in place of each hit
    OldBytes old;
    int64_t replaced = 0;
    int64_t last_hit = 0, last_window = 0;  // the last hit replaced
    std::vector<ByteRun> pending;
    size_t pending_bytes = 0;

    // Writes the pending runs through the journal. False (after telling
    // the user and applying the failure policy) when they could not all
    // be written; those that were count as replaced.
    bool flush() {
        if (pending.empty()) return true;
        size_t written = 0;
        try {
            write_work_runs(st, pending, written);
        } catch (const Failure& f) {
            replaced += static_cast<int64_t>(written);
            if (written > 0) st.changed = true;
            error_beep(st);
            show_key_lines(st, 7, 4, 14, std::string(" cannot write the replacement: ") + f.what(),
                           "");
            pending.clear();
            pending_bytes = 0;
            handle_failure(st, f);
            return false;
        }
        replaced += static_cast<int64_t>(written);
        st.changed = true;
        pending.clear();
        pending_bytes = 0;
        return true;
    }

    bool add(int64_t hit, int64_t window) {
        pending.push_back(ByteRun{hit - 1, bytes, old.at(hit - 1, bytes.size())});
        pending_bytes += bytes.size();
        last_hit = hit;
        last_window = window;
        return pending_bytes < kBatchBytes || flush();
    }
};

// Asks for the replacement until it has as many bytes as the string to
// replace (or F3 abandons the command).
std::string ask_replacement(EditorState& st, size_t want) {
    for (;;) {
        prompt_line(st, {24, 1}, kWithPrompt, st.replace_with);
        std::string bytes = expand_byte_codes(st.replace_with);
        if (bytes.size() == want) return bytes;
        error_message(st,
                      " the replacement has " + std::to_string(bytes.size()) +
                          " bytes, the string to replace " + std::to_string(want) +
                          ": they must be as many",
                      kRefusalLimit);
    }
}

// The end of a replace: the view shows the file as it now is, the cursor
// on the last hit replaced, and the message says how many were.
void finish(Replace& r, std::string_view head) {
    EditorState& st = r.st;
    if (r.replaced > 0) {
        show_find_hit(st, r.last_window, r.last_hit, r.replaced);
        draw_view(st);
    }
    key_prompt(st, 7, 0, 14, std::string(head) + std::string(kBackLine),
               default_number(r.replaced) + " replaced", kEndLimit);
}

// Replaces the hit at hit and every one after it, with the progress line
// of a count; a key stops it.
void replace_all(Replace& r, int64_t hit, int64_t window) {
    EditorState& st = r.st;
    Console& con = *st.console;
    bool stopped = false;
    const ScanTick tick = Progress{&st};
    const int64_t m = static_cast<int64_t>(r.bytes.size());
    if (!r.add(hit, window)) return;
    double last_check = con.clock_seconds();
    for (int64_t pos = hit + m;;) {
        const ScanOutcome out = r.scanner.scan(pos, tick);
        if (out.kind != ScanOutcome::Kind::hit) {
            stopped = out.kind == ScanOutcome::Kind::stopped;
            break;
        }
        if (!r.add(out.hit, out.window)) return;
        pos = out.hit + m;
        // Hits close together pass no window without one: look for a key
        // between them too, at the same bounded rate.
        const double now = con.clock_seconds();
        if (now - last_check >= kProgressInterval || now < last_check) {
            last_check = now;
            draw_find_progress(st, out.window);
            con.present_throttled();
            if (key_stops(con)) {
                stopped = true;
                break;
            }
        }
    }
    if (!r.flush()) return;
    finish(r, stopped ? " stopped" : " all replaced");
}

// The replacement and the case questions, then the hits from the cursor.
void run_replace(EditorState& st, const std::string& what) {
    std::string bytes = ask_replacement(st, expand_byte_codes(what).size());
    std::string answer = "Y";
    prompt_line(st, {24, 1}, kCasePrompt, answer);
    const bool case_flag = upper_case(answer) == "Y";
    const FindRules rules = find_rules_of(st);
    Replace r{
        st,
        file_scanner(*st.work_file, st.file_len,
                     parse_find_string(case_flag, what, rules.wild_open, rules.wild_close), rules),
        std::move(bytes)};
    const ScanTick tick = Progress{&st};
    const int64_t m = static_cast<int64_t>(r.bytes.size());
    int64_t hits = 0;
    for (int64_t pos = st.cur_pos;;) {
        const ScanOutcome out = r.scanner.scan(pos, tick);
        if (out.kind == ScanOutcome::Kind::stopped) {
            if (r.replaced > 0) finish(r, " stopped");
            return;
        }
        if (out.kind != ScanOutcome::Kind::hit) {
            if (hits == 0) {
                error_beep(st);
                key_prompt(st, 7, 4, 14, " string not found" + std::string(kBackLine),
                           " 0 replaced", kEndLimit);
                return;
            }
            finish(r, " no further hit");
            return;
        }
        ++hits;
        show_find_hit(st, out.window, out.hit, r.replaced);
        draw_view(st);
        const int key = key_prompt(st, 7, 0, 14, kChoiceLine, "", kChoiceLimit);
        if (key == 'a') {
            replace_all(r, out.hit, out.window);
            return;
        }
        if (key == 'r') {
            if (!r.add(out.hit, out.window) || !r.flush()) return;
            pos = out.hit + m;
        } else if (key == 's') {
            pos = out.hit + 1;
        } else {
            // The cursor stays on the hit (the load that showed it came
            // after every replacement).
            return;
        }
    }
}

}  // namespace

void replace_command(EditorState& st) {
    if (st.key_len != 2 || st.key_code != scan::AltS) return;
    if (!st.write_open || !st.work_file->is_open()) {
        error_beep(st);
        key_prompt(st, 7, 4, 14,
                   " replace needs write open: reopen the file with Alt+L and answer w",
                   cp437("  SPACE≡return to editor"), 5);
        return;
    }
    std::string what = st.find_string;
    prompt_line(st, {23, 1}, kWhatPrompt, what);
    st.find_string = what;
    const FindPattern p = parse_find_string(true, what, st.wild_open, st.wild_close);
    if (p.kind != FindPattern::Kind::plain) {
        error_message(st,
                      std::string(" a wildcard (") + st.wild_open + "..." + st.wild_close +
                          ") cannot be replaced: give the bytes themselves",
                      kRefusalLimit);
        return;
    }
    if (p.whole.empty()) {
        error_message(st, " nothing to replace: the string to replace is empty", kRefusalLimit);
        return;
    }
    // A read failure ends the scan under the failure policy in force.
    attempt(st, [&] { run_replace(st, what); });
}

}  // namespace qv
