#include "editing/blocks.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/text.h"
#include "editing/block_copy.h"
#include "input/help.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_screen.h"
#include "workfile/recovery.h"

namespace qv {
namespace {

constexpr std::string_view kNoBlock = " ERROR : no block defined";
constexpr std::string_view kOntoWorkFile = " ERROR : Destination file = Work file";
constexpr size_t kQuestionWidth = 79;
constexpr size_t kMessageName = 30;  // columns of a name inside an error message

// The red message of a block write that failed; the beep comes with it.
void report_failure(EditorState& st, BlockMode mode, const std::string& shown,
                    const std::string& reason, bool existed, bool kept) {
    std::string name = shorten_name(shown, kMessageName);
    std::string text = (mode == BlockMode::append ? " ERROR : block not appended to "
                                                  : " ERROR : block not written to ") +
                       name + ": " + reason;
    if (!kept)
        text += "; the file may hold part of the block";
    else if (existed)
        text += "; the file is unchanged";
    error_message(st, text, 8);
}

// The destination as it is before the write: absent, or a file and its length.
struct DestState {
    bool exists = false;
    bool regular = false;
    bool is_dir = false;
    int64_t size = 0;
    int err = 0;  // why it could not be looked at (0: it could, or it is absent)
};

DestState look_at(const std::string& path) {
    DestState d;
    FileStatus st;
    if (int err = status_of_path(path, st)) {
        if (err != ENOENT && err != ENOTDIR) d.err = err;
        return d;
    }
    d.exists = true;
    d.regular = st.regular();
    d.is_dir = st.directory();
    d.size = st.size;
    return d;
}

// Copies the block into the open destination and makes it its contents.
// True on success; otherwise the user was told.
bool copy_into(EditorState& st, BlockDestination& out, BlockMode mode, const std::string& shown,
               bool existed) {
    TextScreen& scr = st.screen();
    const int64_t total = st.block_end - st.block_beg + 1;
    BlockCopyHooks hooks;
    // The last line says the whole block is moved: it is shown only once
    // the destination holds it (after the sync and the rename).
    std::string final_line;
    hooks.piece_done = [&](int64_t written, bool last) {
        const std::string line = block_progress_line(written, total);
        if (last) {
            final_line = line;
            return;
        }
        scr.locate({24, 1});
        scr.print(line);
    };
    hooks.batch_done = [&] {
        st.console->present_throttled();
        // Lets the screen-copy key act between pieces.
        st.console->key_waiting();
    };
    try {
        copy_block(*st.work_file, st.block_beg, st.block_end, MaskFilter(st.copy_mask), out.fd(),
                   out.start(), hooks);
        // The progress so far stays up while the file goes to disk.
        st.console->present();
        out.commit();
        scr.locate({24, 1});
        scr.print(final_line);
        return true;
    } catch (const BlockError& e) {
        bool kept = out.roll_back();
        report_failure(st, mode, shown, e.reason, existed, kept);
    } catch (const std::bad_alloc&) {
        bool kept = out.roll_back();
        report_failure(st, mode, shown, "out of memory", existed, kept);
    }
    return false;
}

}  // namespace

std::string block_size_line(int64_t beg, int64_t end) {
    return "Block Size:" + free_number(beg) + "-" + free_number(end) +
           "  (=" + free_number(end - beg + 1) + "bytes     )";
}

std::string block_progress_line(int64_t written, int64_t total) {
    return free_number(written) + " bytes moved ... rest=" + free_number(total - written) + "...";
}

std::string shorten_name(std::string_view name, size_t width) {
    if (name.size() <= width) return std::string(name);
    if (width <= 3) return std::string(name.substr(name.size() - width));
    return "..." + std::string(name.substr(name.size() - (width - 3)));
}

std::string overtype_question(std::string_view name) {
    const std::string head = cp437(" o≡overtype "), middle = cp437("    a≡append to "), tail = " ?";
    const size_t fixed = head.size() + middle.size() + tail.size();
    const std::string shown = shorten_name(name, (kQuestionWidth - fixed) / 2);
    return head + shown + middle + shown + tail;
}

bool is_work_log_file(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = link_end(path).path;
    FileStatus dest, dest_dir;
    const bool dest_exists = status_of_path(target, dest) == 0;
    const bool dir_exists = status_of_path(dir_of(target), dest_dir) == 0;
    for (const std::string& own : {record_path(kWorkCopyName), journal_path(kWorkCopyName)}) {
        FileStatus file, dir;
        if (dest_exists && status_of_path(own, file) == 0 && same_file(dest, file)) return true;
        if (dir_exists && base_of(target) == base_of(own) &&
            status_of_path(dir_of(own), dir) == 0 && same_file(dest_dir, dir)) {
            return true;
        }
    }
    return false;
}

bool is_open_file(const EditorState& st, const std::string& path) {
    if (is_work_log_file(path)) return true;
    FileStatus dest;
    if (path.empty() || status_of_path(path, dest) != 0) return false;
    FileStatus other;
    bool have_work = st.work_file->is_open() ? status_of_fd(st.work_file->fd(), other) == 0
                                             : status_of_path(st.work_path, other) == 0;
    if (have_work && same_file(dest, other)) return true;
    return st.write_open && !st.source_path.empty() && status_of_path(st.source_path, other) == 0 &&
           same_file(dest, other);
}

void mark_block(EditorState& st) {
    if (st.key_code == scan::F7)
        st.block_beg = st.cur_pos;
    else
        st.block_end = st.cur_pos;
    TextScreen& scr = st.screen();
    scr.locate({3, 1});
    scr.print(block_size_line(st.block_beg, st.block_end));
}

void write_block(EditorState& st) {
    if (!block_marked(st)) {
        error_beep(st);
        key_prompt(st, 7, 4, 14, kNoBlock, "", 8);
        return;
    }
    // Looked up once, as typed (the last destination, accepted unchanged,
    // is the file it was): the screen and the next default show it
    // upper-cased, a new file gets the spelling typed.
    const FileName dest =
        prompt_file_name(st, {24, 1}, "write block to file? ", {st.block_dest_path, st.block_dest});
    // Nothing but blanks writes nothing and keeps the last destination.
    if (dest.shown.empty()) return;
    st.block_dest = upper_case(dest.shown);
    st.block_dest_path = dest.path;
    if (is_open_file(st, dest.path)) {
        error_beep(st);
        key_prompt(st, 7, 4, 14, kOntoWorkFile, "", 8);
        show_help_page(st, st.help_page);
        return;
    }
    DestState d = look_at(dest.path);
    if (d.err != 0 || (d.exists && !d.regular)) {
        std::string why = d.err != 0 ? std::strerror(d.err)
                          : d.is_dir ? "it is a directory"
                                     : "it is not a regular file";
        report_failure(st, BlockMode::overtype, st.block_dest, why, false, true);
        return;
    }
    BlockMode mode = BlockMode::overtype;
    if (d.exists && d.size > 0) {
        int k = key_prompt(st, 7, 0, 14, overtype_question(st.block_dest), "", 30);
        uint8_t c = upper_char(static_cast<uint8_t>(k));
        if (c == 'A') {
            mode = BlockMode::append;
        } else if (c != 'O') {
            error_beep(st);
            return;
        }
    }
    std::optional<BlockDestination> out;
    try {
        out.emplace(dest.path, mode, to_utf8(st.block_dest));
    } catch (const BlockError& e) {
        report_failure(st, mode, st.block_dest, e.reason, d.exists, true);
        return;
    }
    copy_into(st, *out, mode, st.block_dest, d.exists);
}

}  // namespace qv
