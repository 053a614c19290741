// The terminal console. ncursesw is used for its terminfo database only:
// the presenter makes each frame (the screen diff, colours) from the
// entry's strings and qv writes it with write(2), never through tputs, so
// no padding in an entry can make it wait. Input is read from fd 0 with
// read()+poll() and decoded by the key parser. Every terminal state change
// (raw mode, the alternate screen, keyboard protocols, cursor shape) is
// undone by one reset string written with write(2) and the saved termios,
// so the same undo runs at a normal end, on fatal signals and around the
// shell.
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>

#include "core/failure.h"
#include "platform/append_guard.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/key_parser.h"
#include "platform/size_notice.h"
#include "platform/terminal_presenter.h"
#include "platform/terminal_printer.h"
#include "platform/terminfo.h"

// Last: curses.h defines macros (clear, erase, ...) that clash with names above.
#include <ncursesw/curses.h>

namespace qv {

namespace {

// State the signal handlers need; written before they are installed.
struct SignalState {
    volatile sig_atomic_t active = 0;  // the terminal is taken
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t suspended = 0;  // given back for a stop (SIGTSTP)
    volatile sig_atomic_t retake = 0;     // continued: take the terminal again
    termios saved{};
    termios raw{};  // qv's own tty modes
    char reset[1024]{};
    size_t reset_len = 0;
    int wake[2] = {-1, -1};  // self-pipe: wakes poll() on SIGWINCH
    char note[2048]{};       // printed on stderr after a fatal signal
    volatile sig_atomic_t note_len = 0;
    volatile sig_atomic_t input_closed = 0;  // the terminal went away: SIGHUP ignored
};
SignalState g_sig;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// Writes all of a text to the terminal (a failure leaves nothing to tell).
void write_text(int fd, const std::string& s) {
    (void)write_all(fd, s.data(), s.size());
}

// Gives the terminal back: reset string, then the saved tty modes.
void restore_terminal_now() {
    if (!g_sig.active) return;
    g_sig.active = 0;
    (void)write_all(1, g_sig.reset, g_sig.reset_len);
    tcsetattr(0, TCSADRAIN, &g_sig.saved);
}

extern "C" void on_fatal_signal(int sig) {
    int saved_errno = errno;
    // A block being appended goes first: the file gets its old length back.
    cut_back_append_on_signal();
    restore_terminal_now();
    report_append_cut_back(2);
    if (g_sig.note_len > 0) (void)write_all(2, g_sig.note, static_cast<size_t>(g_sig.note_len));
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved_errno;
}

// Wakes the main loop from poll().
void wake_main_loop() {
    if (g_sig.wake[1] >= 0) {
        ssize_t ignored = write(g_sig.wake[1], "w", 1);
        (void)ignored;
    }
}

extern "C" void on_resize(int) {
    int saved_errno = errno;
    g_sig.resized = 1;
    wake_main_loop();
    errno = saved_errno;
}

extern "C" void on_suspend(int);

void install_suspend_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_suspend;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

// SIGTSTP (job control, kill -TSTP): the terminal is given back in full,
// keyboard protocols and the alternate screen included, and then the
// process stops as it would have. When it continues, the main loop takes
// the terminal again and redraws (see retake_terminal).
extern "C" void on_suspend(int) {
    int saved_errno = errno;
    const bool was_active = g_sig.active;
    restore_terminal_now();
    signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    install_suspend_handler();
    if (was_active) {
        g_sig.suspended = 1;
        g_sig.retake = 1;
        wake_main_loop();
    }
    errno = saved_errno;
}

// SIGCONT also after a stop qv could not see (SIGSTOP): the screen may
// have been drawn over meanwhile, so it is drawn again.
extern "C" void on_continue(int) {
    int saved_errno = errno;
    if (g_sig.active) {
        g_sig.retake = 1;
        wake_main_loop();
    }
    errno = saved_errno;
}

extern "C" void restore_at_exit() {
    restore_terminal_now();
}

// A terminfo string capability without its padding, "" when absent.
std::string cap(const char* name) {
    return terminfo_string(name);
}

// qv's tty modes: raw (Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q arrive as bytes),
// no echo, CR not turned into LF on input nor LF into CR LF on output.
termios raw_modes(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    t.c_lflag |= NOFLSH;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(double ms) {
    if (ms <= 0) return;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool starts_with(const char* s, const char* prefix) {
    return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Cursor shapes the terminal can show.
enum class CursorShape { Underline, HalfBlock, Block };

CursorShape shape_of(int start, int end) {
    if (start == 7 && end == 8) return CursorShape::Underline;
    if (start == 4 && end == 8) return CursorShape::HalfBlock;
    return CursorShape::Block;
}

// How long the end of a print job waits for the print command's verdict.
constexpr int kJobEndWaitMs = 1000;

class TerminalConsole : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;

    TextScreen& screen() override { return screen_; }
    void present() override;
    void present_throttled() override;
    bool key_waiting() override;
    std::optional<Key> wait_key(int64_t timeout_ms) override;
    void flush_keys() override;
    double clock_seconds() override;
    std::string date_text() override;
    std::string time_text() override;
    void tone(double hz, double ms) override;
    void rest(double ms) override;
    void set_signal_note(std::string_view note) override;
    bool run_shell() override;
    PrinterSend printer_write(std::string_view bytes) override;
    bool printer_end_job() override;
    std::string printer_problem() override { return printer_.problem; }

  private:
    TextScreen screen_;
    Presenter presenter_;
    std::unique_ptr<KeyParser> parser_;
    std::deque<Key> ahead_;  // decoded keys not yet taken
    // The terminal's size.
    int rows_ = TextScreen::kRows, cols_ = TextScreen::kCols;
    bool linux_console_ = false;
    bool byte_terminal_ = false;  // switched to UTF-8 by qv, back at the end
    bool sound_off_ = false;
    std::string enter_screen_;  // smcup: the alternate screen, "" when none
    std::string clear_screen_;  // without an alternate screen: clears at the end
    std::string enter_modes_;   // keyboard protocols, sent after smcup
    std::string leave_modes_;   // their undo, sent before rmcup
    std::string cursor_style_;  // Ss (DECSCUSR), "" when absent
    int64_t last_present_ms_ = -1000;
    int shown_shape_ = -1;
    bool notice_shown_ = false;
    PrinterStream printer_;
    // Where printed bytes go: found at the first print, so that a start
    // does not search PATH.
    std::optional<PrinterTarget> printer_target_;
    const PrinterTarget& target_of_printer() {
        if (!printer_target_)
            printer_target_ = printer_target(std::getenv("QV_PRINTER"), std::getenv("PATH"));
        return *printer_target_;
    }

    void build_key_table();
    void build_mode_strings();
    int probe_utf8();
    void install_signals();
    void take_terminal_again();
    void retake_terminal();
    void handle_resize();
    void read_size();
    void show_size_notice();
    bool too_small() const { return rows_ < TextScreen::kRows || cols_ < TextScreen::kCols; }
    std::string cursor_shape();
    bool read_input(int timeout_ms);
    void collect_keys();
};

TerminalConsole::TerminalConsole() {
    // The user's locale for characters and for the system's messages; the
    // other categories qv does not use (numbers and dates it writes in its
    // own form), and loading each costs every start a file.
    setlocale(LC_CTYPE, "");
    setlocale(LC_MESSAGES, "");
    // qv writes its glyphs as UTF-8 itself. Outside a UTF-8 locale the
    // terminal is checked below for counting bytes, and the character
    // functions of the library work in the UTF-8 variant of the C locale.
    bool utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!utf8_locale) setlocale(LC_CTYPE, "C.UTF-8");
    tcgetattr(0, &g_sig.saved);
    const char* term = std::getenv("TERM");
    linux_console_ = starts_with(term, "linux");
    const char* sound = std::getenv("QV_SOUND");
    sound_off_ = sound && (strcasecmp(sound, "off") == 0 || strcasecmp(sound, "no") == 0 ||
                           std::strcmp(sound, "0") == 0);

    if (!terminfo_load()) throw std::runtime_error("cannot set up the terminal");
    g_sig.raw = raw_modes(g_sig.saved);
    tcsetattr(0, TCSADRAIN, &g_sig.raw);
    read_size();
    presenter_init(presenter_);
    build_key_table();
    // Outside a UTF-8 locale the terminal may count bytes (xterm in 8-bit
    // mode, the Linux console): there the 0x80..0x9F bytes inside UTF-8
    // glyphs act as C1 controls (0x9B of the glyph 0xBE is CSI, so file
    // bytes after it would drive the terminal). Such a terminal is
    // switched to UTF-8 while qv runs.
    if (!utf8_locale && presenter_.caps.ecma48) byte_terminal_ = probe_utf8() == 0;
    build_mode_strings();
    if (pipe2(g_sig.wake, O_NONBLOCK | O_CLOEXEC) != 0) g_sig.wake[0] = g_sig.wake[1] = -1;
    install_signals();
    g_sig.active = 1;
    // Enter the alternate screen, then switch the keyboard protocols on
    // inside it; the first frame clears it.
    write_text(1, enter_screen_ + enter_modes_);
}

TerminalConsole::~TerminalConsole() {
    printer_stream_close(printer_, 0);
    restore_terminal_now();
    for (int sig : kFatalSignals) {
        if (sig != SIGHUP || !g_sig.input_closed) signal(sig, SIG_DFL);
    }
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) signal(sig, SIG_DFL);
    terminfo_unload();
    for (int& fd : g_sig.wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// The key table: the terminfo entry's key strings, then the fixed forms.
void TerminalConsole::build_key_table() {
    std::vector<KeySequence> extra;
    for (const auto& c : kKeyCaps) {
        std::string s = cap(c.name);
        if (s.empty()) continue;
        extra.push_back({s, c.scan ? ext_key(c.scan) : plain_key(c.plain)});
    }
    parser_ = std::make_unique<KeyParser>(extra);
}

// Whether the terminal takes UTF-8: where does the cursor stand after a
// two-byte character? 1: one column on, 0: two (bytes are counted), -1: no
// answer. Keys typed meanwhile go to the key parser.
int TerminalConsole::probe_utf8() {
    write_text(1, "\r\xc3\xa9\x1b[6n");
    std::string got;
    int answer = -1;
    int64_t deadline = monotonic_ms() + 300;
    while (answer < 0) {
        int64_t left = deadline - monotonic_ms();
        pollfd fd{0, POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) {
            if (left > 0 && errno == EINTR) continue;
            break;
        }
        char buf[256];
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // The answer "ESC [ row ; col R" with col 2 or 3.
        for (size_t at = got.find("\x1b["); at != std::string::npos && answer < 0;
             at = got.find("\x1b[", at + 1)) {
            size_t i = at + 2;
            while (i < got.size() && got[i] >= '0' && got[i] <= '9') ++i;
            if (i == at + 2 || got.compare(i, 1, ";") != 0) continue;
            size_t col_at = i + 1;
            if (got.compare(col_at, 2, "2R") != 0 && got.compare(col_at, 2, "3R") != 0) continue;
            answer = got[col_at] == '2' ? 1 : 0;
            got.erase(at, col_at + 2 - at);
        }
    }
    write_text(1, "\r" + cap("el"));
    if (!got.empty()) parser_->feed(got, monotonic_ms());
    return answer;
}

// Keyboard modes qv turns on and the reset string that undoes everything.
// The keyboard protocol requests go only to terminals that speak ECMA-48
// (those ignore a request they do not know; a VT52 would print it). The
// Linux console knows none of the protocols, so it gets none.
void TerminalConsole::build_mode_strings() {
    const char* term = std::getenv("TERM");
    if (!linux_console_ && presenter_.caps.ecma48) {
        // xterm: Alt sends ESC + key instead of an 8-bit character (state
        // saved and restored); modifyOtherKeys 2 makes Shift+ESC visible;
        // kitty keyboard protocol, flag 1 (disambiguate), pushed.
        if (starts_with(term, "xterm")) {
            enter_modes_ += "\x1b[?1036s\x1b[?1036h";
            leave_modes_ = "\x1b[?1036r";
        }
        enter_modes_ += "\x1b[>4;2m\x1b[>1u";
        leave_modes_ = "\x1b[<u\x1b[>4m" + leave_modes_;
    }
    // UTF-8 mode on (ESC % G) for a terminal that counts bytes, off at the end.
    if (byte_terminal_) {
        enter_modes_ = "\x1b%G" + enter_modes_;
        leave_modes_ += "\x1b%@";
    }
    cursor_style_ = terminfo_param_string("Ss", 1);
    if (!cursor_style_.empty()) {
        std::string se = cap("Se");
        leave_modes_ += se.empty() ? "\x1b[0 q" : se;
    }
    if (linux_console_) leave_modes_ += "\x1b[10]\x1b[11]";
    enter_screen_ = cap("smcup");
    // Leaving the alternate screen brings the shell's screen back; where
    // there is none (the Linux console, vt100), qv's last screen would stay,
    // so it is cleared. Only the screen: "clear" may wipe the scrollback too.
    if (cap("rmcup").empty()) {
        clear_screen_ = cap("clear");
        for (size_t at; (at = clear_screen_.find("\x1b[3J")) != std::string::npos;)
            clear_screen_.erase(at, 4);
        if (clear_screen_.empty()) clear_screen_ = cap("home") + cap("ed");
    }
    std::string reset = leave_modes_ + cap("sgr0") + cap("cnorm") + cap("rmcup") + clear_screen_;
    reset = reset.substr(0, sizeof g_sig.reset);
    std::memcpy(g_sig.reset, reset.data(), reset.size());
    g_sig.reset_len = reset.size();
}

void TerminalConsole::set_signal_note(std::string_view note) {
    // The handler reads note_len first: it sees no note while one is copied.
    g_sig.note_len = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    size_t n = std::min(note.size(), sizeof g_sig.note);
    std::memcpy(g_sig.note, note.data(), n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_sig.note_len = static_cast<sig_atomic_t>(n);
}

void TerminalConsole::install_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    // A stop gives the terminal back in full, keyboard protocols too.
    install_suspend_handler();
    sa.sa_handler = on_continue;
    sigaction(SIGCONT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    static bool at_exit_registered = false;
    if (!at_exit_registered) std::atexit(restore_at_exit);
    at_exit_registered = true;
}

// The terminal's size: the window size the tty knows, else the entry's.
void TerminalConsole::read_size() {
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    } else {
        rows_ = std::max(tigetnum("lines"), 1);
        cols_ = std::max(tigetnum("cols"), 1);
    }
}

// After a SIGWINCH: take the new size and repaint everything.
void TerminalConsole::handle_resize() {
    g_sig.resized = 0;
    char drain[64];
    while (g_sig.wake[0] >= 0 && read(g_sig.wake[0], drain, sizeof drain) > 0) {
    }
    read_size();
    presenter_invalidate(presenter_);
    shown_shape_ = -1;
}

// A terminal smaller than the text screen shows only this notice.
void TerminalConsole::show_size_notice() {
    const TermCaps& caps = presenter_.caps;
    std::string out = caps.sgr0 + caps.clear;
    const std::vector<std::string> lines = size_notice_lines(cols_, rows_);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        // The last cell of the last row is left alone: writing it scrolls.
        const std::string& part = lines[static_cast<size_t>(row)];
        const bool last_cell = row == rows_ - 1 && static_cast<int>(part.size()) >= cols_;
        out += cursor_to(caps, row + 1, 1) + part.substr(0, part.size() - (last_cell ? 1 : 0));
    }
    out += caps.civis;
    write_text(1, out);
    presenter_invalidate(presenter_);
    notice_shown_ = true;
}

// Cursor shape after an update: DECSCUSR where the terminal has Ss, the
// Linux console's own sequence there; nothing elsewhere or when unchanged.
std::string TerminalConsole::cursor_shape() {
    int shape =
        static_cast<int>(shape_of(screen_.cursor_shape_start(), screen_.cursor_shape_end()));
    if (!screen_.cursor_visible() || shape == shown_shape_) return "";
    std::string s;
    if (linux_console_) {
        static constexpr const char* kLinux[] = {"\x1b[?2c", "\x1b[?4c", "\x1b[?6c"};
        s = kLinux[shape];
    } else if (!cursor_style_.empty()) {
        static constexpr int kDecscusr[] = {3, 1, 1};  // blinking, as a PC cursor
        s = expand(cursor_style_, kDecscusr[shape]).value_or("");
    }
    shown_shape_ = shape;
    return s;
}

// After a stop: qv's tty modes again (in the background this stops the
// process until it is in the foreground), the alternate screen and the
// keyboard protocols when they were given back, and a full repaint.
void TerminalConsole::retake_terminal() {
    g_sig.retake = 0;
    tcsetattr(0, TCSADRAIN, &g_sig.raw);
    if (g_sig.suspended) {
        g_sig.suspended = 0;
        write_text(1, enter_screen_ + enter_modes_);
        g_sig.active = 1;
    }
    g_sig.resized = 1;  // the size may have changed meanwhile
    handle_resize();
}

void TerminalConsole::present() {
    if (g_sig.retake) retake_terminal();
    if (g_sig.resized) handle_resize();
    last_present_ms_ = monotonic_ms();
    if (too_small()) {
        show_size_notice();
        return;
    }
    if (notice_shown_) {
        notice_shown_ = false;
        presenter_invalidate(presenter_);
    }
    // One write per frame: the changes, the cursor and its shape.
    presenter_.term_rows = rows_;
    const int was_visible = presenter_.cursor_visible;
    std::string frame = presenter_frame(presenter_, screen_);
    // The Linux console's cnorm resets the shape too.
    if (presenter_.cursor_visible != was_visible) shown_shape_ = -1;
    frame += cursor_shape();
    write_text(1, frame);
}

void TerminalConsole::present_throttled() {
    if (monotonic_ms() - last_present_ms_ >= 30) present();
}

// Reads what the terminal sent, waiting at most timeout_ms (negative: no
// limit) for it; false when nothing came.
bool TerminalConsole::read_input(int timeout_ms) {
    pollfd fds[2] = {{0, POLLIN, 0}, {g_sig.wake[0], POLLIN, 0}};
    int n = poll(fds, g_sig.wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    char buf[4096];
    ssize_t got = read(0, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) {
        // The terminal went away: nothing more can be typed, so end as a
        // hang-up ends. Its SIGHUP, which may come any moment now, would
        // cut the way out short: ignored from here on.
        g_sig.input_closed = 1;
        signal(SIGHUP, SIG_IGN);
        throw InputClosed{};
    }
    parser_->feed(std::string_view(buf, static_cast<size_t>(got)), monotonic_ms());
    return true;
}

// Moves decoded keys into the queue; Shift+ESC and Alt+D make their screen
// copy here.
// While the terminal is too small to show the screen, keys that would act
// unseen are dropped.
void TerminalConsole::collect_keys() {
    while (auto e = parser_->next(monotonic_ms())) {
        if (e->screen_copy || e->key == kScreenCopyKey) {
            screen_copy_key();
            continue;
        }
        if (g_sig.resized) handle_resize();
        if (too_small() && !acts_while_too_small(e->key)) continue;
        ahead_.push_back(e->key);
    }
}

bool TerminalConsole::key_waiting() {
    while (read_input(0)) {
    }
    collect_keys();
    return !ahead_.empty();
}

std::optional<Key> TerminalConsole::wait_key(int64_t timeout_ms) {
    int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
    for (;;) {
        while (read_input(0)) {
        }
        collect_keys();
        if (!ahead_.empty()) {
            Key k = ahead_.front();
            ahead_.pop_front();
            return k;
        }
        present();
        run_idle_task(clock_seconds());
        int64_t now = monotonic_ms();
        if (deadline >= 0 && now >= deadline) return std::nullopt;
        int64_t wait = deadline < 0 ? -1 : deadline - now;
        int64_t esc = parser_->ms_until_timeout(now);
        if (esc >= 0) wait = wait < 0 ? esc : std::min(wait, esc);
        if (idle_task_pending()) {
            // Woken when it is due (a tick later, as the clock counts ticks).
            int64_t idle =
                static_cast<int64_t>(std::ceil((idle_due() - clock_seconds()) * 1000)) + 60;
            idle = std::max<int64_t>(idle, 1);
            wait = wait < 0 ? idle : std::min(wait, idle);
        }
        // Really waiting for the user ends whatever was being printed, so
        // each print command makes one job.
        if (wait != 0) printer_stream_close(printer_, 0);
        // An idle qv sleeps in poll(); a held-back ESC wakes it when due.
        read_input(static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    }
}

void TerminalConsole::flush_keys() {
    key_waiting();
    ahead_.clear();
}

double TerminalConsole::clock_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double t = static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    return std::floor(t * 18.2) / 18.2;
}

std::string TerminalConsole::date_text() {
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return buf;
}

std::string TerminalConsole::time_text() {
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// The Linux console can set the bell's pitch and length, so every tone
// sounds there; other terminals only have a plain bell, kept for the error
// beep (220 Hz).
void TerminalConsole::tone(double hz, double ms) {
    if (sound_off_) return;
    if (linux_console_) {
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "\x1b[10;%d]\x1b[11;%d]\a",
                              static_cast<int>(hz + 0.5), std::max(1, static_cast<int>(ms + 0.5)));
        (void)write_all(1, buf, static_cast<size_t>(n));
        sleep_ms(ms);
    } else if (std::fabs(hz - 220) < 1) {
        (void)write_all(1, "\a", 1);
    }
}

void TerminalConsole::rest(double ms) {
    if (!sound_off_ && linux_console_) sleep_ms(ms);
}

// Screen, tty modes and protocols back after the shell.
void TerminalConsole::take_terminal_again() {
    tcsetattr(0, TCSADRAIN, &g_sig.raw);
    g_sig.active = 1;
    g_sig.resized = 1;  // the size may have changed meanwhile
    handle_resize();
    write_text(1, enter_screen_ + enter_modes_);
    present();
}

bool TerminalConsole::run_shell() {
    printer_stream_close(printer_, 0);
    // What the program printed before the shell ("return to editor with
    // EXIT Enter") is shown above the shell's prompt, through the glyphs.
    // The shell starts on a cleared screen with the notice at the top in
    // bright white on black, the shell's prompt on the line below.
    const TermCaps& caps = presenter_.caps;
    std::string banner =
        caps.clear + sgr_change(nullptr, shown_style(style_of(0x0f, presenter_.depth), caps), caps,
                                presenter_.depth);
    for (int r = 1; r <= screen_.row(); ++r) {
        std::string line = screen_.row_text(r);
        line.erase(line.find_last_not_of(std::string(" \0", 2)) + 1);
        banner += to_utf8(line);
        banner += r == screen_.row() ? caps.sgr0 + "\r\n" : "\r\n";
    }
    restore_terminal_now();
    write_text(1, banner);

    const char* env_shell = std::getenv("SHELL");
    std::string shell = env_shell && *env_shell ? env_shell : "/bin/sh";
    struct sigaction ignore {
    }, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    int report[2];
    bool started = false;
    if (pipe2(report, O_CLOEXEC) == 0) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int sig : kFatalSignals) signal(sig, SIG_DFL);
            signal(SIGWINCH, SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            char* argv[] = {shell.data(), nullptr};
            execvp(argv[0], argv);
            int e = errno;
            ssize_t ignored = write(report[1], &e, sizeof e);
            (void)ignored;
            _exit(127);
        }
        close(report[1]);
        if (pid > 0) {
            int e;
            ssize_t got;
            while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
            }
            started = got == 0;  // the pipe closed at exec: the shell runs
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        close(report[0]);
    }
    // A job-control shell may leave another process group in the foreground.
    if (tcgetpgrp(0) != getpgrp()) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpgrp());
        signal(SIGTTOU, SIG_DFL);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    take_terminal_again();
    return started;
}

// Sends while the printer takes bytes. When it takes none, waits for room
// with an eye on the keyboard: a key stops the send, input that is no key
// yet (part of a sequence, a held-back ESC, Shift+ESC) lets it go on, and
// kPrinterWaitMs without a byte taken make the printer not ready.
PrinterSend TerminalConsole::printer_write(std::string_view bytes) {
    int64_t last_taken = monotonic_ms();
    for (;;) {
        const int64_t now = monotonic_ms();
        int64_t wait = std::max<int64_t>(0, kPrinterWaitMs - (now - last_taken));
        const int64_t esc = parser_->ms_until_timeout(now);
        if (esc >= 0) wait = std::min(wait, esc);
        // A key already typed stops a send that would have to wait.
        if (!ahead_.empty()) wait = 0;
        size_t sent = 0;
        const PrinterStatus r = printer_stream_send(printer_, target_of_printer(), bytes, sent,
                                                    {static_cast<int>(wait), 0});
        bytes.remove_prefix(sent);
        // A send that timed out took its last byte `wait` ms ago.
        if (sent > 0) last_taken = monotonic_ms() - (r == PrinterStatus::timed_out ? wait : 0);
        if (r == PrinterStatus::sent) return PrinterSend::sent;
        if (r == PrinterStatus::not_ready) return PrinterSend::not_ready;
        if (key_waiting()) return PrinterSend::stopped;
        if (monotonic_ms() - last_taken >= kPrinterWaitMs) {
            const std::string who =
                printer_.child > 0 ? printer_.command : target_of_printer().text;
            printer_stream_give_up(
                printer_,
                who + " took no data for " + std::to_string(kPrinterWaitMs / 1000) + " seconds");
            return PrinterSend::not_ready;
        }
    }
}

// The command gets a moment to report how the job went (lp ends as soon
// as it has the bytes); one that takes longer, or a key, lets qv go on.
bool TerminalConsole::printer_end_job() {
    return printer_stream_close(printer_, kJobEndWaitMs, 0);
}

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
    return std::make_unique<TerminalConsole>();
}

}  // namespace qv
