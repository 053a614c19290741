/*
 * Plays a queue of timed entries against a virtual clock, now_, that moves only when a wait, a
 * tone, a rest or a stalled printer send moves it. The front entry's arrival is reckoned from
 * anchor_, the time the last one was taken, so later entries have no fixed time until those before
 * them are gone. Keys that come due while a tone sounds stay queued until the program next looks.
 */
#include "platform/scripted_console.h"

#include <algorithm>
#include <stdexcept>

#include "core/failure.h"

namespace qv {

// A scripted key arrives its delay after the previous key was taken (or
// after the start of the script).
double ScriptedConsole::arrival_of_front() {
    // Callers check for an empty script first: front() on an empty deque is undefined.
    return anchor_ + script_.front().after_ms / 1000.0;
}

void ScriptedConsole::take_front() {
    script_.pop_front();
    // A key due at 36001 but taken at 36005 puts a follower with 500 ms at 36005.5.
    anchor_ = now_;
}

// The screen-copy keys (Shift+ESC, Alt+D) never reach the program.
bool ScriptedConsole::copies_screen(const ScriptKey& k) {
    return k.shift_esc || (!k.closes && k.key == kScreenCopyKey);
}

bool ScriptedConsole::key_waiting() {
    while (!script_.empty() && arrival_of_front() <= now_) {
        // The closing entry stays queued, so every later look at the keyboard throws again.
        if (script_.front().closes) throw InputClosed{};
        if (!copies_screen(script_.front())) return true;
        take_front();
        screen_copy_key();
    }
    return false;
}

std::optional<Key> ScriptedConsole::wait_key(int64_t timeout_ms) {
    if (on_wait) on_wait();
    double deadline = timeout_ms < 0 ? -1 : now_ + timeout_ms / 1000.0;
    for (;;) {
        // The idle task runs when the clock reaches it before the next key
        // (a program left waiting for good reaches it too).
        if (idle_task_pending()) {
            double until = script_.empty() ? deadline : arrival_of_front();
            if (deadline >= 0) until = std::min(until, deadline);
            if (until < 0 || idle_due() <= until) {
                // An overdue task runs at the present time; the clock must not go back.
                now_ = std::max(now_, idle_due());
                run_idle_task(now_);
                continue;
            }
        }
        if (script_.empty()) {
            if (deadline < 0) throw ScriptExhausted();
            now_ = deadline;
            return std::nullopt;
        }
        double at = arrival_of_front();
        // A key that arrives exactly at the deadline is still delivered.
        if (deadline >= 0 && at > deadline) {
            now_ = deadline;
            return std::nullopt;
        }
        if (at > now_) now_ = at;
        if (script_.front().closes) throw InputClosed{};
        ScriptKey k = script_.front();
        take_front();
        if (copies_screen(k)) {
            screen_copy_key();
            continue;
        }
        return k.key;
    }
}

// Drops the keys already due and leaves later ones in the script; a closing entry that is due
// throws InputClosed from key_waiting.
void ScriptedConsole::flush_keys() {
    while (key_waiting()) take_front();
}

void ScriptedConsole::tone(double hz, double ms) {
    tones_.push_back({hz, ms, now_});
    now_ += ms / 1000.0;
}

void ScriptedConsole::rest(double ms) {
    tones_.push_back({0, ms, now_});
    now_ += ms / 1000.0;
}

bool ScriptedConsole::run_shell() {
    if (shell_fails) return false;
    ++shell_runs_;
    if (on_shell) on_shell();
    return true;
}

PrinterSend ScriptedConsole::printer_write(std::string_view bytes) {
    if (!printer_ready) return PrinterSend::not_ready;
    if (!printer_stalls) {
        printer_ += bytes;
        return PrinterSend::sent;
    }
    const double deadline = now_ + kPrinterWaitMs / 1000.0;
    while (!script_.empty() && arrival_of_front() <= deadline) {
        now_ = std::max(now_, arrival_of_front());
        // The key is left in the script for the next wait to read. A closing entry stops the send
        // too, and that next wait throws.
        if (!copies_screen(script_.front())) return PrinterSend::stopped;
        take_front();
        screen_copy_key();
    }
    now_ = deadline;
    return PrinterSend::not_ready;
}

bool ScriptedConsole::printer_end_job() {
    ++printer_jobs_;
    return !printer_job_fails;
}

ScriptedConsole& ScriptedConsole::key(Key k, double after_ms) {
    script_.push_back({k, after_ms + pending_wait_, false});
    pending_wait_ = 0;
    return *this;
}

ScriptedConsole& ScriptedConsole::text(std::string_view s, double after_ms) {
    for (char c : s) {
        // A pending wait delays just the first character, after_ms each one: wait(100).text("ab",
        // 10) gives delays of 110 and 10 ms.
        key(plain_key(static_cast<uint8_t>(c)), after_ms);
    }
    return *this;
}

ScriptedConsole& ScriptedConsole::shift_esc(double after_ms) {
    script_.push_back({Key{1, 27}, after_ms + pending_wait_, true});
    pending_wait_ = 0;
    return *this;
}

ScriptedConsole& ScriptedConsole::close_input(double after_ms) {
    script_.push_back({Key{}, after_ms + pending_wait_, false, true});
    pending_wait_ = 0;
    return *this;
}

ScriptedConsole& ScriptedConsole::wait(double ms) {
    pending_wait_ += ms;
    return *this;
}

}  // namespace qv
