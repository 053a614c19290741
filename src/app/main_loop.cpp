#include "app/main_loop.h"

#include <array>
#include <new>

#include "app/exit.h"
#include "app/startup.h"
#include "chooser/directory_display.h"
#include "display/record_view.h"
#include "display/status_line.h"
#include "display/view_settings.h"
#include "editing/blocks.h"
#include "editing/cursor.h"
#include "editing/edit.h"
#include "editing/locate.h"
#include "editing/print_range.h"
#include "editing/screen_copy.h"
#include "editing/values.h"
#include "input/help.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "search/find_command.h"
#include "search/replace_command.h"
#include "workfile/work_session.h"

namespace qv {
namespace {

bool in_mode_b(const EditorState& st) {
    return !st.ascii_mode;
}
bool in_overtype(const EditorState& st) {
    return st.overtype == 1;
}

// Ins: switch view mode and overtype mode (write open only).
void toggle_overtype(EditorState& st) {
    if (st.write_open) {
        st.overtype = (st.overtype + 1) % 2;
        if (st.overtype == 0) {
            st.help_page = 0;
            st.screen().locate({24, 1});
            st.screen().print("   ");
        }
        return;
    }
    error_beep(st);
    key_prompt(
        st, 7, 4, 14,
        " Sorry, file has been opened in READ MODE, to write reopen with ALT+l                   ",
        cp437("  SPACE≡return to editor"), 5);
}

void help_again(EditorState& st) {
    show_help_page(st, st.help_page);
}

void next_help_page(EditorState& st) {
    st.help_page = (st.help_page + 1) % 3;
    show_help_page(st, st.help_page);
}

// F9: the user's shell, with the screen cleared around it.
void run_shell(EditorState& st) {
    TextScreen& scr = st.screen();
    scr.set_color(15, 0);
    scr.clear();
    scr.print("return to editor with EXIT Enter");
    attempt(st, [&] {
        if (!st.console->run_shell()) throw Failure(code::device_unavailable, "shell");
    });
    scr.clear();
}

// Alt+L: load another file.
void load_new_file(EditorState& st) {
    const FileName offered{st.source_path, st.source_name};
    const FileAnswer answer = prompt_file_answer(st, {24, 1}, "load new file? ", offered.shown);
    // The save question comes before the old file is closed, so F3 there
    // returns to the editor with the old file still open; so does a save
    // that failed, whose edits must not be lost to the next work copy.
    if (st.changed && !save_question(st)) return;
    st.changed = false;
    leave_work_copy(st);
    st.screen().clear();
    // The name is shown as typed; the file is looked up once, here, after
    // the save (the open file's name accepted unchanged is that file again).
    // A blank answer names no file: the file chooser.
    const FileName file = answer_file(answer, offered);
    if (file.path.empty() || !open_file(st, file)) choose_and_open(st, "");
    throw EndPass{};
}

// Alt+R, Alt+O: a new geometry re-enters the open sequence's window step,
// whose first pass draws the view (and the file name) before any key.
void record_length(EditorState& st) {
    if (record_length_command(st)) throw EndPass{};
}
void record_offset(EditorState& st) {
    record_offset_command(st);
    throw EndPass{};
}

// Alt+M: a new file mode goes on in the open sequence at its file type step.
void change_file_mode(EditorState& st) {
    if (!file_mode_command(st)) return;
    open_from_file_type_step(st);
    throw EndPass{};
}

void exit_command(EditorState& st) {
    exit_program(st);
}

// F2: the directory display; the end of the pass redraws the view.
void directory_display(EditorState& st) {
    show_directory(st);
    st.screen().clear();
}

void screen_copy_to_printer(EditorState& st) {
    screen_to_printer(st);
}

constexpr std::array<KeyCommand, 31> kKeyTable = {{
    {1, 12, 12, nullptr, line_number_command, "line nr?"},
    {2, scan::Ins, scan::Ins, nullptr, toggle_overtype, "view / overtype mode"},
    {2, scan::AltR, scan::AltR, in_mode_b, record_length, "record length"},
    {2, scan::AltU, scan::AltU, nullptr, list_unit_command, "list mode unit"},
    {2, scan::AltI, scan::AltI, nullptr, display_filter_command, "display filter"},
    {2, scan::AltO, scan::AltO, nullptr, record_offset, "record offset"},
    {2, scan::AltL, scan::AltL, nullptr, load_new_file, "load new file"},
    {2, scan::AltC, scan::AltC, nullptr, copy_mask_command, "copy mask"},
    {2, scan::AltM, scan::AltM, nullptr, change_file_mode, "file mode"},
    {2, scan::Alt1, scan::Alt0, nullptr, percentage_jump, "percentage jump"},
    {2, scan::AltF, scan::AltF, nullptr, find_command, "find"},
    {2, scan::AltH, scan::AltH, nullptr, find_command, "hits"},
    {2, scan::AltB, scan::AltB, nullptr, find_command, "find backward"},
    {2, scan::AltS, scan::AltS, nullptr, replace_command, "replace"},
    {2, scan::AltW, scan::AltW, nullptr, write_block, "write block"},
    {2, scan::F6, scan::F6, nullptr, screen_copy_to_printer, "screen copy to printer"},
    {2, scan::AltP, scan::AltP, nullptr, print_range, "print byte range"},
    {2, scan::F7, scan::F8, nullptr, mark_block, "block begin / end"},
    {2, scan::F9, scan::F9, nullptr, run_shell, "shell"},
    {2, scan::F2, scan::F2, nullptr, directory_display, "directory"},
    {2, scan::F1, scan::F1, nullptr, help_again, "help page again"},
    {1, 27, 27, nullptr, next_help_page, "next help page"},
    {2, scan::AltF1, scan::AltF1, nullptr, next_help_page, "next help page"},
    {2, scan::F3, scan::F3, nullptr, exit_command, "exit"},
    {2, scan::F4, scan::F4, nullptr, locate, "locate"},
    {1, 8, 8, in_overtype, nullptr, "overtype editing"},
    {2, scan::Del, scan::Del, in_overtype, nullptr, "overtype editing"},
    {1, 25, 25, in_overtype, nullptr, "overtype editing"},
    {2, scan::F5, scan::F5, in_overtype, nullptr, "data input in DEC, HEX or BIN"},
    {2, scan::AltZ, scan::AltZ, nullptr, undo_last_edit, "undo the last edit"},
    {2, scan::AltV, scan::AltV, nullptr, values_window, "values at the cursor"},
}};

}  // namespace

std::span<const KeyCommand> key_table() {
    return kKeyTable;
}

void read_key(EditorState& st) {
    Key k = *st.console->wait_key(-1);
    st.key_len = k.len;
    st.key_code = k.code;
}

void main_pass(EditorState& st) {
    st.failure_policy = FailurePolicy::main_loop;
    TextScreen& scr = st.screen();
    try {
        if (scr.char_at(24, 2) == ' ') show_help_page(st, st.help_page);
        if (!st.skip_key_read) read_key(st);
        scr.locate({1, 1});
        scr.print(row_one_name(st.source_name));
        for (const KeyCommand& c : kKeyTable) {
            if (st.key_len != c.len || st.key_code < c.code_low || st.key_code > c.code_high) {
                continue;
            }
            if (c.condition && !c.condition(st)) continue;
            if (c.command) c.command(st);
        }
        if (edit_step(st))
            cursor_step(st);
        else
            draw_view(st);
    } catch (const PromptAborted&) {
        show_help_page(st, st.help_page);
        draw_view(st);
    } catch (const EndPass&) {
        // The open sequence ran: its first pass draws the view before any key.
        return;
    } catch (const Failure& f) {
        // A failure that no step caught skips the rest of the pass.
        handle_failure(st, f);
        draw_view(st);
    } catch (const std::bad_alloc&) {
        handle_failure(st, Failure(7, "out of memory"));
        draw_view(st);
    }
    st.skip_key_read = false;
}

void main_loop(EditorState& st) {
    for (;;) main_pass(st);
}

}  // namespace qv
