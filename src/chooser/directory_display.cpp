#include "chooser/directory_display.h"

#include <algorithm>
#include <limits>

#include "chooser/file_list.h"
#include "chooser/mask.h"
#include "chooser/names.h"
#include "core/text.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/directory.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr size_t kCell = 18;
constexpr size_t kMaxCells = 4;

std::string padded(std::string_view s, size_t width) {
    std::string out(s);
    out.resize(std::max(width, out.size()), ' ');
    return out;
}

// " 123456 Bytes free" for the file system holding dir; false with the
// reason when it cannot be asked.
bool free_space_line(const std::string& dir, std::string& line) {
    uint64_t bytes = 0;
    std::string problem;
    if (!free_space(dir, bytes, problem)) {
        line = screen_name(problem);
        return false;
    }
    const auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    line = free_number(static_cast<int64_t>(bytes > max ? max : bytes)) + "Bytes free";
    return true;
}

}  // namespace

std::string listing_cells(std::string_view name, bool is_dir) {
    const std::string shown = screen_name(name);
    const std::string tag = is_dir ? "<DIR> " : "      ";
    const NameParts p = split_name(shown);
    if (p.name.size() <= 8 && p.ext.size() <= 3) {
        std::string ext = p.dot ? "." + std::string(p.ext) : "";
        return padded(p.name, 8) + padded(ext, 4) + tag;
    }
    size_t cells = (shown.size() + tag.size() + kCell - 1) / kCell;
    cells = std::min(cells, kMaxCells);
    const size_t room = cells * kCell - tag.size();
    return padded(cut_to_width(shown, room), room) + tag;
}

void write_listing(EditorState& st, std::string_view mask) {
    TextScreen& scr = st.screen();
    scr.newline();
    const DirListing listing = read_listing(mask);
    for (const DirEntry& e : listing.entries) {
        const std::string cells = listing_cells(e.name, e.is_dir);
        // A cell that would not fit completely starts a new line.
        if (scr.col() > 1 && scr.col() + static_cast<int>(cells.size()) - 1 > TextScreen::kCols) {
            scr.newline();
        }
        scr.print(cells);
    }
    scr.newline();
    // A directory that cannot be read says why, once.
    std::string free_line;
    const bool known = free_space_line(listing.dir, free_line);
    if (!listing.problem.empty()) {
        scr.print(screen_name(listing.problem));
        scr.newline();
    }
    if (known || listing.problem.empty()) {
        scr.print(free_line);
        scr.newline();
    }
}

void show_directory(EditorState& st, std::string mask) {
    TextScreen& scr = st.screen();
    for (;;) {
        prompt_line(st, {24, 1}, "directory? (back with SPACE, Enter) ", mask);
        if (mask == " ") return;
        // Other blanks around a mask are not part of it; nothing but blanks
        // is every name.
        mask = trim_blanks(mask);
        if (mask.empty()) mask = "*.*";
        scr.clear();
        // Typed text is code page 437; the file system spells names in UTF-8.
        write_listing(st, answer_to_file_name(mask));
        scr.newline();
        scr.newline();
    }
}

}  // namespace qv
