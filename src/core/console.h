// The one narrow interface between the editor and the machine's console:
// the text screen, the keyboard, the clock, tones, the shell and the printer.
// Two implementations in the platform: the terminal (terminfo) and the
// scripted one of tests. It lives on the ground floor so that the editor
// state can hold a console without knowing either implementation; the text
// screen it hands out is the platform's (platform/text_screen.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class TextScreen;

// A key as the editor sees it: a plain key (len 1, code 1..255) or an
// extended key (len 2, code = PC scan code).
struct Key {
    int len = 0;
    int code = 0;
    bool operator==(const Key&) const = default;
};

constexpr Key plain_key(int code) {
    return Key{1, code};
}
constexpr Key ext_key(int scan) {
    return Key{2, scan};
}

// Scan codes of the extended keys the editor uses.
namespace scan {
constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
              F10 = 68, AltF1 = 104;
constexpr int Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81,
              Ins = 82, Del = 83;
constexpr int CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119,
              CtrlPgUp = 132;
constexpr int AltQ = 16, AltW = 17, AltE = 18, AltR = 19, AltT = 20, AltY = 21, AltU = 22,
              AltI = 23, AltO = 24, AltP = 25;
constexpr int AltA = 30, AltS = 31, AltD = 32, AltF = 33, AltG = 34, AltH = 35, AltJ = 36,
              AltK = 37, AltL = 38;
constexpr int AltZ = 44, AltX = 45, AltC = 46, AltV = 47, AltB = 48, AltN = 49, AltM = 50;
constexpr int Alt1 = 120, Alt0 = 129;
}  // namespace scan

// The second screen-copy key: Alt+D, which every terminal delivers (as ESC d
// where nothing better is known), for the terminals that cannot report
// Shift+ESC. Like Shift+ESC it is taken out of the key stream by the
// keyboard layer and copies the screen at any moment.
constexpr Key kScreenCopyKey = ext_key(scan::AltD);

// What became of bytes sent to the line printer.
enum class PrinterSend {
    sent,       // all of them went
    not_ready,  // the printer cannot take them (printer_problem says why)
    stopped,    // a key was pressed while the printer took nothing; it waits
};

// A printer that takes no byte for this long is not ready.
constexpr int kPrinterWaitMs = 5000;

class Console {
  public:
    virtual ~Console() = default;

    virtual TextScreen& screen() = 0;

    // Shows the text screen on the device now (the terminal presents only
    // the cells that changed). Waiting for a key presents by itself.
    virtual void present() = 0;
    // Presents only if the last presentation is older than about 30 ms.
    virtual void present_throttled() = 0;

    // True when a key is waiting (never blocks). Both throw InputClosed
    // once the keyboard is gone for good (the terminal closed).
    virtual bool key_waiting() = 0;
    // Waits at most timeout_ms for a key (negative: no limit) and takes it.
    // Runs the idle task meanwhile when it comes due.
    virtual std::optional<Key> wait_key(int64_t timeout_ms) = 0;
    // Reads and drops keys until none is waiting.
    virtual void flush_keys() = 0;

    // Seconds on a clock of 1/18.2-second ticks that never goes backwards.
    virtual double clock_seconds() = 0;
    // Local wall-clock time, for printed headings: "MM-DD-YYYY" and "HH:MM:SS".
    virtual std::string date_text() = 0;
    virtual std::string time_text() = 0;

    // A tone of a frequency for a duration; returns after it has sounded.
    virtual void tone(double hz, double ms) = 0;
    // A pause of the tone generator (a rest in a tune).
    virtual void rest(double ms) = 0;

    // Runs the user's interactive shell with the terminal handed back;
    // returns false when it could not be started.
    virtual bool run_shell() = 0;

    // Sends bytes to the line printer. Never blocks for good: a printer
    // that takes no byte for kPrinterWaitMs is not ready, and a key pressed
    // while it takes nothing stops the send (the rest is not sent).
    virtual PrinterSend printer_write(std::string_view bytes) = 0;
    // Ends the print job now that a printout is complete; false when the
    // printer failed at the end (a print command that reported an error).
    // It does not wait for a print command to finish its work.
    virtual bool printer_end_job() { return true; }
    // Why the printer was last found not ready ("" when nothing is known).
    virtual std::string printer_problem() { return {}; }

    // A note to print on standard error should a fatal signal end the
    // program (where unsaved edits are and how to get them back); "" for
    // none. Consoles without a terminal keep it only.
    virtual void set_signal_note(std::string_view note) { (void)note; }

    // Called by the keyboard layer when it takes Shift+ESC out of the key
    // stream; the handler copies the screen and returns.
    void set_screen_copy_handler(std::function<void()> h) { screen_copy_ = std::move(h); }

    // Work to do once the program has waited for a key until `due` on
    // clock_seconds() (the sync of the work copy after edits stop). It
    // replaces a task not yet run; an empty task cancels it. A task runs
    // once and must not throw.
    void set_idle_task(std::function<void()> task, double due) {
        idle_task_ = std::move(task);
        idle_due_ = due;
    }
    bool idle_task_pending() const { return static_cast<bool>(idle_task_); }

  protected:
    void screen_copy_key() {
        if (screen_copy_) screen_copy_();
    }
    // When the idle task is due (meaningful only while one is pending).
    double idle_due() const { return idle_due_; }
    // Runs the idle task when one is pending and due at `now`.
    void run_idle_task(double now) {
        if (!idle_task_ || now < idle_due_) return;
        auto task = std::move(idle_task_);
        idle_task_ = nullptr;
        task();
    }

  private:
    std::function<void()> screen_copy_;
    std::function<void()> idle_task_;
    double idle_due_ = 0;
};

}  // namespace qv
