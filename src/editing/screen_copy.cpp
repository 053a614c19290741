#include "editing/screen_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/policy.h"

namespace qv {
namespace {

constexpr const char* kScreenFile = "QV3.SCR";

// The screen's characters: 25 lines of 80 codes, each ended by CR LF.
std::string screen_lines(const TextScreen& scr, bool zero_as_blank) {
    std::string out;
    out.reserve(25 * 82);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            char ch = static_cast<char>(scr.char_at(r, c));
            out.push_back(zero_as_blank && ch == '\0' ? ' ' : ch);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

void screen_to_printer(EditorState& st) {
    std::string bytes = "\x1B" "E" + screen_lines(st.screen(), false) + "\r\n";
    attempt(st, [&] {
        if (!st.console->printer_write(bytes)) throw Failure(code::device_fault, "printer");
    });
}

void screen_to_file(EditorState& st) {
    // A copy that cannot be written is skipped silently: the interrupted
    // work goes on whatever the failure policy in force.
    try {
        int fd = ::open(kScreenFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) throw_errno(errno, kScreenFile);
        FileHandle f;
        f.adopt(fd, kScreenFile);
        int64_t len = f.length();
        int64_t tail_start = len > 256 ? len - 256 : 0;
        std::string tail = f.read_at(tail_start, static_cast<size_t>(len - tail_start));
        size_t z = tail.find('\x1A');
        int64_t at = z == std::string::npos ? len : tail_start + static_cast<int64_t>(z);
        std::string bytes = screen_lines(st.screen(), true);
        f.write_at(at, bytes);
        if (at + static_cast<int64_t>(bytes.size()) < len &&
            ::ftruncate(fd, at + static_cast<int64_t>(bytes.size())) != 0) {
            throw_errno(errno, kScreenFile);
        }
    } catch (const Failure&) {
    }
}

}  // namespace qv
