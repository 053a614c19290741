#include "editing/screen_copy.h"

#include <string>

#include "editing/print_range.h"
#include "input/prompt.h"
#include "platform/files.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr const char* kScreenFile = "QV3.SCR";

enum class CopyFor { file, printer };

// The screen's characters: 25 lines of 80 codes, each ended by CR LF. The
// file gets code 0 as a blank; the printer gets code 0 as it is but the
// other control codes (1-31, 127) as blanks, so that what a viewed file
// shows can never act as a printer control sequence.
std::string screen_lines(const TextScreen& scr, CopyFor target) {
    std::string out;
    out.reserve(25 * 82);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            uint8_t ch = scr.char_at(r, c);
            if (target == CopyFor::file ? ch == 0 : (ch != 0 && ch < 32) || ch == 127) ch = ' ';
            out.push_back(static_cast<char>(ch));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

void screen_to_printer(EditorState& st) {
    std::string bytes =
        "\x1B"
        "E" +
        screen_lines(st.screen(), CopyFor::printer) + "\r\n";
    switch (st.console->printer_write(bytes)) {
        case PrinterSend::sent:
            if (!st.console->printer_end_job()) printer_not_ready(st);
            return;
        case PrinterSend::not_ready:
            printer_not_ready(st);
            return;
        case PrinterSend::stopped:
            // The key only stops the copy; it is no command.
            st.console->wait_key(0);
            st.console->printer_end_job();
            show_key_lines(st, 7, 0, 14, " screen copy stopped: the printer was taking no data",
                           "");
            return;
    }
}

void screen_to_file(EditorState& st) {
    // A copy that cannot be written (also a QV3.SCR that is a symlink,
    // which is never followed) is skipped with the error beep: the
    // interrupted work goes on, and the screen it shows is left alone.
    try {
        const int fd = open_fd(
            kScreenFile,
            open_flag::read_write | open_flag::create | open_flag::no_follow | open_flag::no_block,
            0644);
        if (fd < 0) throw_errno(-fd, kScreenFile);
        FileHandle f;
        f.adopt(fd, kScreenFile);
        // Only a Ctrl+Z that is the file's last byte is an end mark: the
        // copies themselves hold code 26 wherever the screen showed it.
        int64_t len = f.length();
        int64_t at = len > 0 && f.read_at(len - 1, 1) == "\x1A" ? len - 1 : len;
        f.write_at(at, screen_lines(st.screen(), CopyFor::file));
    } catch (const Failure&) {
        error_beep(st);
    }
}

}  // namespace qv
