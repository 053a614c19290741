// The console of tests and fuzzing: keys come from a script, each with a
// virtual time; the virtual clock moves forward by itself whenever the
// program waits, so time limits cost no real time. Tones, shell runs and
// printer bytes are recorded.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/text_screen.h"

namespace qv {

struct ToneEvent {
    double hz;  // 0 for a rest
    double ms;
    double at;  // virtual seconds when it started
};

// Thrown when the program waits without limit for a key the script lacks.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class ScriptedConsole : public Console {
  public:
    // A scripted key, pressed `after_ms` after the previous one became
    // available (or after the start). shift_esc marks the screen-copy key.
    struct ScriptKey {
        Key key;
        double after_ms = 0;
        bool shift_esc = false;
        bool closes = false;  // the keyboard goes away here (InputClosed)
    };

    TextScreen& screen() override { return screen_; }
    void present() override {
        ++presents_;
        if (on_present) on_present();
    }
    // Throttled presents count as presents: the terminal may show any one.
    void present_throttled() override {
        if (on_present) on_present();
    }
    bool key_waiting() override;
    std::optional<Key> wait_key(int64_t timeout_ms) override;
    void flush_keys() override;
    double clock_seconds() override { return now_; }
    std::string date_text() override { return "12-22-2026"; }
    std::string time_text() override { return "14:30:00"; }
    void tone(double hz, double ms) override;
    void rest(double ms) override;
    void set_signal_note(std::string_view note) override { signal_note = note; }
    bool run_shell() override;
    PrinterSend printer_write(std::string_view bytes) override;
    bool printer_end_job() override;
    std::string printer_problem() override { return printer_problem_text; }

    // Script building.
    ScriptedConsole& key(Key k, double after_ms = 0);
    ScriptedConsole& text(std::string_view cp437_text, double after_ms = 0);
    ScriptedConsole& shift_esc(double after_ms = 0);
    // Time passes in the script: the next key comes this much later.
    ScriptedConsole& wait(double ms);
    // The terminal closes: waiting for a key from here on throws InputClosed.
    ScriptedConsole& close_input(double after_ms = 0);

    // What the program did.
    const std::vector<ToneEvent>& tones() const { return tones_; }
    const std::string& printer_bytes() const { return printer_; }
    int shell_runs() const { return shell_runs_; }
    int printer_jobs() const { return printer_jobs_; }
    bool script_done() const { return script_.empty(); }
    size_t keys_left() const { return script_.size(); }

    bool shell_fails = false;
    bool printer_ready = true;
    // The printer takes no byte: a send waits (virtual time) for the next
    // scripted key, which stops it, or kPrinterWaitMs, then is not ready.
    bool printer_stalls = false;
    bool printer_job_fails = false;  // the job's end reports a failure
    std::string printer_problem_text = "out of paper";
    // Called when the shell runs (tests may change files meanwhile).
    std::function<void()> on_shell;
    // The note a fatal signal would print.
    std::string signal_note;
    // Called at the start of every wait for a key (tests look at the screen).
    std::function<void()> on_wait;
    // Called whenever the program presents the screen (also throttled).
    std::function<void()> on_present;

  private:
    TextScreen screen_;
    std::deque<ScriptKey> script_;
    double now_ = 36000.0;     // virtual seconds since midnight
    double anchor_ = 36000.0;  // when the previous key was taken
    double pending_wait_ = 0;
    std::vector<ToneEvent> tones_;
    std::string printer_;
    int shell_runs_ = 0;
    int printer_jobs_ = 0;
    int presents_ = 0;

    double arrival_of_front();
    static bool copies_screen(const ScriptKey& k);
    void take_front();
};

}  // namespace qv
