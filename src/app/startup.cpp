// Program start, the file choice and the open sequence: from the command
// tail to the first pass of the main loop.
#include "app/startup.h"

#include <array>
#include <utility>

#include "app/exit.h"
#include "app/fatal_error.h"
#include "app/main_loop.h"
#include "chooser/chooser.h"
#include "chooser/directory_display.h"
#include "chooser/file_list.h"
#include "chooser/names.h"
#include "chooser/screens.h"
#include "core/config.h"
#include "core/failure.h"
#include "core/text.h"
#include "display/filters.h"
#include "display/record_view.h"
#include "editing/screen_copy.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "workfile/recovery.h"
#include "workfile/work_copy.h"
#include "workfile/work_session.h"

namespace qv {
namespace {

constexpr std::array<const char*, 13> kBannerBox = {
    "                     ***************************",
    "                     **** Quorvalien Editor ****",
    "                     ****    for ASCII or   ****",
    "                     ****    BINARY files   ****",
    "                     ****     without       ****",
    "                     ****   File Size limit ****",
    "                     ****                   ****",
    "                     **** View and Overtype ****",
    "                     ****      Mode         ****",
    "                     **** Version: 2.2      ****",
    "                     ****for IBM-Compatibles****",
    "                     ****  with Co-Proz.    ****",
    "                     ***************************",
};

// Prints the banner box at the cursor, two empty lines and 20 blanks.
void print_banner(TextScreen& scr) {
    for (const char* line : kBannerBox) {
        scr.print(line);
        scr.newline();
    }
    scr.newline();
    scr.newline();
    scr.print(std::string(20, ' '));
}

bool has_wildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Makes the work copy, showing its progress and outcome; its record ("no
// edits") is in place before the copy takes the name. Returns false (after
// saying why) when it cannot be made.
bool make_copy(EditorState& st, const FileName& file) {
    TextScreen& scr = st.screen();
    scr.locate({20, 20});
    scr.print("please be patient ...  generating work copy...");
    st.console->present();
    try {
        auto progress = [&](int64_t done, int64_t total) {
            scr.locate({21, 20});
            scr.print(copy_progress_text(done, total) + "   ");
            st.console->present_throttled();
        };
        FileHandle copy =
            make_work_copy(file.path, kWorkCopyName, progress, record_fresh_copy(st, file));
        *st.work_file = std::move(copy);
        note_own_write(*st.work_log, *st.work_file);  // changes from here on are not qv's
        scr.locate({21, 20});
        scr.print("1 file copied (" + size_text(st.work_file->length()) + ")" +
                  std::string(20, ' '));
        st.console->present();
        return true;
    } catch (const Failure& f) {
        leave_work_copy(st);
        error_message(st, " " + std::string(f.what()), 8);
        return false;
    }
}

// Runs a start-up prompt; F3 there ends the program through the start-up
// policy ("error 11").
template <class F>
void run_startup_prompt(EditorState& st, F&& ask) {
    try {
        std::forward<F>(ask)();
    } catch (const PromptAborted& e) {
        handle_failure(st, e);
    }
}

// The file chooser of the start-up for dir_mask, with its snapshot and
// titles. True with the file when the user picked one; it is opened where
// it was listed, by the name the directory holds.
bool choose_from_list(EditorState& st, FileName& file) {
    TextScreen& scr = st.screen();
    if (st.dir_mask.empty()) st.dir_mask = "*.*";
    // Typed text is code page 437; the file system spells names in UTF-8.
    const FileList list = fill_file_list(answer_to_file_name(st.dir_mask));
    const Snapshot snap = screen_save(st);
    st.failure_policy = FailurePolicy::chooser;
    scr.clear();
    scr.locate({1, 1});
    scr.print("                   Quorvalen Editor  by Brelloquin");
    scr.locate({2, 10});
    scr.print("Please chose an Input File with the up/down keys and hit ENTER");
    scr.locate({3, 1});
    scr.print("    Press ESC for new directory+wildcard,    press  F3 to exit program");
    const std::string name = file_chooser(st, list.names);
    screen_restore(st, snap);
    scr.set_color(15, 0);
    scr.clear();
    if (name.empty()) return false;
    file = FileName{list.dir + name, upper_case(screen_name(name))};
    return true;
}

// The file type step: a name holding ".STM" gets records of 64 bytes; one
// holding ".DBF" asks whether it is a dBASE file, which takes the record
// offset and length from the file's header (no: records of 64 bytes).
// Then the view starts afresh at record 1, and the first pass of the main
// loop draws it before any key is read.
void file_type_step(EditorState& st) {
    st.dbase_file = false;
    std::string up = upper_case(st.source_name);
    if (up.find(".STM") != std::string::npos) st.rec_len = 64;
    if (up.find(".DBF") != std::string::npos) {
        int k = key_prompt(st, 7, 4, 14, " shall I open as DBASE-FILE (y/N) ", "", 30);
        if (upper_char(static_cast<uint8_t>(k)) == 'Y') {
            attempt(st, [&] {
                std::string head = st.work_file->read_at(0, 12);
                if (head.size() < 12)
                    throw Failure(code::illegal_function, "dBASE header too short");
                auto le16 = [&](size_t at) {
                    return static_cast<uint8_t>(head[at]) |
                           (static_cast<uint8_t>(head[at + 1]) << 8);
                };
                int64_t len = le16(10);
                // A record length of 0 would leave no records to show.
                st.rec_len = len > 0 ? len : 1;
                st.rec_offset = le16(8);
                st.ascii_mode = false;
                st.mode_letter = "B";
                st.dbase_file = true;
            });
        } else {
            st.rec_len = 64;
            st.rec_offset = 0;
        }
    }
    reset_view(st);
    st.skip_key_read = true;
}

}  // namespace

bool open_file(EditorState& st, const FileName& file) {
    TextScreen& scr = st.screen();
    leave_work_copy(st);
    print_banner(scr);
    std::string line24 = cp437(" WORK FILE: ") + file.shown;
    // Answers given ahead on the command line are used once, for the first file.
    int k = st.work_file_answer;
    st.work_file_answer = 0;
    const char file_mode = st.file_mode_answer;
    st.file_mode_answer = 0;
    if (k == 0) k = key_prompt(st, 7, 0, 14, line24, cp437("r≡read open      w≡write open "), 30);
    st.write_open = upper_char(static_cast<uint8_t>(k)) == 'W';
    st.source_name = file.shown;
    st.source_path = file.path;
    std::string name = file.shown;
    std::string path = file.path;
    // A name in a directory that does not exist: "error 76" during start-up;
    // in the editor the step is skipped and the file is not existing.
    attempt(st, [&] { require_directory_of(file.path); });
    // A file protected against writing is not edited and saved over: it
    // is opened for reading, and the user is told why.
    if (st.write_open && write_protected(file.path)) {
        error_message(st, " " + file.shown + " is write-protected: opened for reading only", 8);
        st.write_open = false;
    }
    if (st.write_open) {
        const LeftCopyChoice left = take_up_left_copy(st);
        if (left == LeftCopyChoice::cancelled) return false;
        if (left == LeftCopyChoice::none && !make_copy(st, file)) return false;
        name = path = kWorkCopyName;
    }
    // Recovered edits are changes not yet saved: F3 offers to save them.
    st.changed = st.work_log->record.state == WorkState::unsaved;
    st.overtype = 0;
    st.rec_len = 16;
    st.rec_offset = 0;
    consume_key(st);
    st.buf_pos = 0;
    // Record numbers start afresh: file mode A loads keep the base of the
    // last mode B load, which must not be another file's.
    st.buf_rec = 0;
    bool present = st.write_open ? st.work_file->is_open() && st.work_file->length() > 0 : false;
    if (!st.write_open) {
        attempt(st, [&] { present = file_exists(path); });
    }
    if (!present) {
        leave_work_copy(st);
        error_message(st, " sorry, but file " + name + " is not existing", 8);
        return false;
    }
    scr.clear();
    st.work_name = upper_case(name);
    st.work_path = path;
    if (!st.write_open) {
        bool opened = attempt(st, [&] { st.work_file->open(path, FileHandle::Mode::read); });
        if (!opened) {
            error_message(st, " cannot open file " + name, 8);
            return false;
        }
    }
    st.file_len = st.work_file->length();
    std::string last;
    attempt(st, [&] { last = st.work_file->read_at(st.file_len - 1, 1); });
    // A file mode given on the command line (for the first file only) goes
    // before the rule that a closing Ctrl-Z makes a text file.
    st.ascii_mode = file_mode ? file_mode == 'A' : last == "\x1A";
    st.mode_letter = st.ascii_mode ? "A" : "B";
    file_type_step(st);
    return true;
}

void open_from_file_type_step(EditorState& st) {
    file_type_step(st);
}

void read_config(EditorState& st) {
    const std::string name = "qv.cnf";
    if (!file_exists(name)) return;
    FileHandle f;
    f.open(name, FileHandle::Mode::read);
    // The file holds a few short lines; a bounded read keeps a huge one harmless.
    apply_config_text(st, f.read_at(0, 1 << 20));
}

void choose_and_open(EditorState& st, std::string name) {
    TextScreen& scr = st.screen();
    for (;;) {
        scr.clear();
        FileName file;
        bool chosen = false;
        if (name.empty()) chosen = choose_from_list(st, file);
        st.failure_policy = FailurePolicy::startup;
        if (!chosen) {
            // A name with "*" or "?" is a mask, unless a file has that name.
            if (!name.empty() && has_wildcard(name) && !is_regular_file(lookup_name(name).path)) {
                st.dir_mask = cp437(name);
                run_startup_prompt(st, [&] { show_directory(st, st.dir_mask); });
                name.clear();
            }
            if (name.empty()) {
                run_startup_prompt(st, [&] {
                    prompt_line(st, {23, 5},
                                "Enter new directory with new wildcard? (F3=exit programm) ",
                                st.dir_mask);
                });
                // Blanks around a mask are not part of it.
                st.dir_mask = trim_blanks(st.dir_mask);
                continue;
            }
            // The command tail is UTF-8; the screen shows its characters.
            file = lookup_name(name);
        }
        if (open_file(st, file)) return;
        name.clear();
    }
}

Program::Program(Console& con, std::string tail, char work_file_answer, char file_mode)
    : con_(con),
      tail_(std::move(tail)),
      work_file_answer_(work_file_answer),
      file_mode_(file_mode) {}

void Program::start() {
    EditorState& st = *st_;
    con_.set_screen_copy_handler([this] { screen_to_file(*st_); });
    st.command_tail = tail_;
    st.work_file_answer = work_file_answer_;
    st.file_mode_answer = file_mode_;
    read_config(st);
    st.unit = "hex";
    st.wild_open = st.wild_close = '#';
    st.block_beg = st.block_end = 0;
    build_filter_tables(st);
    // Blanks around the name are not part of it, as on DOS.
    std::string name(trim_blanks(tail_));
    st.screen().clear();
    st.overtype = 0;
    choose_and_open(st, name);
}

int Program::run() {
    for (;;) {
        st_ = std::make_unique<EditorState>();
        st_->console = &con_;
        try {
            try {
                try {
                    start();
                } catch (const Failure& f) {
                    // Failures before the program's own policy is in force (an
                    // unreadable "qv.cnf", say) end it with a message.
                    handle_failure(*st_, f);
                }
                main_loop(*st_);
            } catch (const FatalFailure& f) {
                fatal_error_screen(*st_, f.code);
            }
        } catch (const ProgramExit& e) {
            final_message_ = st_->exit_message;
            leave_work_copy(*st_);
            con_.set_screen_copy_handler(nullptr);
            return e.status;
        } catch (const InputClosed&) {
            // The terminal went away, as when its window is closed: a
            // hang-up. The edits stay where they are, and stderr says where.
            EditorState& st = *st_;
            final_message_ = st.exit_message;
            if (edits_unsaved(st)) {
                std::string note =
                    unsaved_note("the terminal was closed", st.source_path, st.work_log->work_name);
                note.pop_back();  // its last line end: lines are joined with one
                final_message_ += (final_message_.empty() ? "" : "\n") + note;
            }
            leave_work_copy(st);
            con_.set_screen_copy_handler(nullptr);
            return 1;
        } catch (const ProgramRestart&) {
            leave_work_copy(*st_);
            continue;
        }
    }
}

}  // namespace qv
