// The message area and the prompt line editor. Texts are code page 437
// bytes; "≡" (0xF0) marks the key name written before it.
#include "input/prompt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text.h"
#include "platform/files.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr int kMaxEditPos = 150;

// Prints n blanks at the cursor, wrapping like any text.
void print_blanks(TextScreen& scr, size_t n) {
    print_wrapped(scr, std::string(n, ' '));
}

}  // namespace

void print_wrapped(TextScreen& scr, std::string_view text) {
    scr.print(text);
}

void print_marked(TextScreen& scr, std::string_view text, int normal, int bg, int highlight) {
    std::string_view rest = text;
    for (;;) {
        size_t m = rest.find(kMarker);
        // i is the 1-based position of the marker (0 when there is none).
        size_t i = m == std::string_view::npos ? 0 : m + 1;
        if (i <= 1) {
            scr.set_color(normal, bg);
            scr.print(rest);
            return;
        }
        size_t j = i - 1;
        while (j > 1 && rest[j - 1] != ' ') --j;
        if (j > 1) {
            scr.set_color(normal, bg);
            scr.print(rest.substr(0, j - 1));
        }
        scr.set_color(highlight, bg);
        scr.print(rest.substr(j - 1, i - j));
        scr.set_color(normal, bg);
        scr.print(rest.substr(i - 1, 1));
        rest.remove_prefix(i);
    }
}

void show_key_lines(EditorState& st, int normal, int bg, int highlight, std::string_view line24,
                    std::string_view line25) {
    TextScreen& scr = st.screen();
    int row = scr.row(), col = scr.col();
    const std::string_view lines[2] = {line24, line25};
    for (int k = 0; k < 2; ++k) {
        scr.set_color(0, 0);
        scr.locate({24 + k, 1});
        scr.print(std::string(79, ' '));
        scr.locate({24 + k, 1});
        print_marked(scr, lines[k].substr(0, 79), normal, bg, highlight);
    }
    scr.set_color(7, 0);
    scr.locate({row, col});
}

int key_prompt(EditorState& st, int normal, int bg, int highlight, std::string_view line24,
               std::string_view line25, double limit) {
    show_key_lines(st, normal, bg, highlight, line24, line25);
    Console& con = *st.console;
    double start = con.clock_seconds();
    double span = std::fabs(limit);
    int result = 0;
    for (;;) {
        double left = span - (con.clock_seconds() - start);
        if (left <= 0) break;
        auto k =
            con.wait_key(span >= kUntilKey ? -1 : static_cast<int64_t>(std::ceil(left * 1000.0)));
        if (k) {
            result = k->len == 1 ? k->code : 0;
            break;
        }
    }
    if (limit >= 0) show_key_lines(st, normal, 0, highlight, "", "");
    return result;
}

bool prompt_line(EditorState& st, ScreenPos at, std::string_view prompt, std::string& text) {
    TextScreen& scr = st.screen();
    key_prompt(st, 7, 0, 14, "", "", 0);
    const std::string def = text;
    bool insert = false;

    scr.set_color(14, 0);
    scr.locate(at);
    const int start_row = at.row, start_col = at.col;
    print_wrapped(scr, prompt);
    const ScreenPos field = scr.pos();

    scr.set_color(15, 0);
    std::string buf = def;
    size_t p = 1;
    print_wrapped(scr, buf);
    bool replace_first = true;
    // Set by every key that changes the answer: typing, Backspace, Del.
    bool edited = false;

    for (;;) {
        int64_t l = start_col + static_cast<int64_t>(prompt.size()) + static_cast<int64_t>(p) - 1;
        scr.locate(
            {start_row + static_cast<int>((l - 1) / 80), static_cast<int>((l - 1) % 80) + 1});
        if (insert) {
            scr.set_cursor_shape(1, 7);
        } else {
            scr.set_cursor_shape(7, 8);
        }
        scr.set_cursor_visible(true);

        Key k = *st.console->wait_key(-1);
        bool redraw = false;
        if (k.len == 2 && k.code == scan::F3) {
            // Nothing of the prompt stays behind where the view would not
            // draw over it (rows 22 and 23 of the longer prompts).
            scr.locate({start_row, start_col});
            scr.set_color(15, 0);
            print_blanks(scr, buf.size() + prompt.size() + 4);
            scr.set_cursor_visible(false);
            throw PromptAborted();
        }
        if (k.len == 1 && k.code == 27) {
            scr.locate(field);
            print_blanks(scr, buf.size() + 1);
            buf.clear();
        }
        if (k.len == 2) {
            replace_first = false;
            switch (k.code) {
                case scan::Left:
                    --p;
                    break;
                case scan::Right:
                    ++p;
                    break;
                case scan::Ins:
                    insert = !insert;
                    break;
                case scan::Del:
                    if (p <= buf.size()) {
                        buf.erase(p - 1, 1);
                        redraw = true;
                        edited = true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (!redraw) {
            p = std::clamp<size_t>(p == 0 ? 1 : p, 1, buf.size() + 1);
            p = std::clamp<size_t>(p, 1, kMaxEditPos);
            if (k.len == 2) continue;
            if (k.code >= 32 && k.code <= 255) {
                char c = static_cast<char>(k.code);
                edited = true;
                if (!insert) {
                    if (replace_first) {
                        scr.locate(field);
                        print_blanks(scr, buf.size() + 1);
                        buf.clear();
                    }
                    if (buf.size() < p) {
                        buf.push_back(c);
                    } else {
                        buf[p - 1] = c;
                    }
                } else {
                    buf.insert(std::min(p - 1, buf.size()), 1, c);
                }
                ++p;
            } else if (k.code == 8 && !buf.empty() && p > 1) {
                buf.erase(p - 2, 1);
                --p;
                edited = true;
            }
        }
        scr.set_cursor_visible(false);
        scr.locate(field);
        print_wrapped(scr, buf + " ");
        replace_first = false;
        if (k.len == 1 && k.code == 13) break;
    }
    text = buf.empty() ? def : buf;
    scr.locate({start_row, start_col});
    scr.set_color(15, 0);
    print_blanks(scr, text.size() + prompt.size() + 4);
    scr.set_cursor_visible(false);
    // An emptied answer counts as the default.
    return buf.empty() || !edited;
}

FileAnswer prompt_file_answer(EditorState& st, ScreenPos at, std::string_view prompt,
                              const std::string& offered) {
    std::string answer = offered;
    FileAnswer a;
    a.unchanged = prompt_line(st, at, prompt, answer);
    // As on DOS, blanks around a typed name are not part of it.
    a.typed = trim_blanks(answer);
    return a;
}

FileName answer_file(const FileAnswer& answer, const FileName& offered) {
    // The default stands for the file it was offered for, whatever another
    // lookup of its upper-cased text would find now.
    if (answer.unchanged && !offered.path.empty()) return offered;
    if (answer.typed.empty()) return {};
    FileName file = lookup_answer(answer.typed);
    file.shown = answer.typed;
    return file;
}

FileName prompt_file_name(EditorState& st, ScreenPos at, std::string_view prompt,
                          const FileName& offered) {
    return answer_file(prompt_file_answer(st, at, prompt, offered.shown), offered);
}

namespace {

constexpr size_t kRowWidth = 79;  // message rows never write column 80
constexpr std::string_view kShortMark = "...";

// The break of a message over two rows: the first row ends before a blank
// (which begins the second row, as the first begins with one), or, when no
// such break leaves a second row that fits, at the row's end. npos: the
// message needs more than two rows.
size_t row_break(std::string_view text) {
    for (size_t b = std::min(kRowWidth, text.size() - 1); b > 0; --b) {
        if (text[b] == ' ' && text.size() - b <= kRowWidth) return b;
    }
    return text.size() <= 2 * kRowWidth ? kRowWidth : std::string_view::npos;
}

// Shortens the longest word (a file name, mostly) in its middle, marked by
// "...", until the message fits two rows; more of the word's end is kept,
// where a name's last part stands.
std::string shorten_to_two_rows(std::string text) {
    while (row_break(text) == std::string_view::npos) {
        size_t best = 0, best_len = 0;
        for (size_t i = 0; i < text.size();) {
            size_t end = std::min(text.find(' ', i), text.size());
            if (end - i > best_len) best = i, best_len = end - i;
            i = end + 1;
        }
        const size_t excess = text.size() - 2 * kRowWidth;
        const size_t keep =
            best_len > excess + kShortMark.size() + 6 ? best_len - excess - kShortMark.size() : 6;
        if (best_len <= keep + kShortMark.size()) {
            // No word long enough: the message's end goes.
            text.resize(2 * kRowWidth - kShortMark.size());
            return text + std::string(kShortMark);
        }
        const size_t head = keep / 3, tail = keep - head;
        text = text.substr(0, best + head) + std::string(kShortMark) +
               text.substr(best + best_len - tail);
    }
    return text;
}

}  // namespace

void error_message(EditorState& st, std::string_view text, double limit) {
    error_beep(st);
    if (text.size() <= kRowWidth) {
        key_prompt(st, 7, 4, 14, text, "  press any key ...", limit);
        return;
    }
    // A longer message takes rows 23 and 24, so that row 25 still says what
    // to do; the view's row 23 comes back after the wait.
    const std::string shown = shorten_to_two_rows(std::string(text));
    const size_t cut = row_break(shown);
    TextScreen& scr = st.screen();
    std::array<Cell, TextScreen::kCols> row23;
    for (int c = 1; c <= TextScreen::kCols; ++c) row23[c - 1] = scr.cell(23, c);
    const int row = scr.row(), col = scr.col();
    scr.set_color(0, 0);
    scr.locate({23, 1});
    scr.print(std::string(kRowWidth, ' '));
    scr.locate({23, 1});
    print_marked(scr, std::string_view(shown).substr(0, cut), 7, 4, 14);
    scr.set_color(7, 0);
    scr.locate({row, col});
    key_prompt(st, 7, 4, 14, std::string_view(shown).substr(cut), "  press any key ...", limit);
    if (limit < 0) return;
    for (int c = 1; c <= TextScreen::kCols; ++c) scr.put(23, c, row23[c - 1]);
}

void error_beep(EditorState& st) {
    // A thirty-second note at tempo 120: seven eighths sound, one is silent.
    constexpr double note_ms = 62.5;
    st.console->tone(220, note_ms * 7 / 8);
    st.console->rest(note_ms / 8);
}

void flush_keys(EditorState& st) {
    st.console->flush_keys();
}

}  // namespace qv
