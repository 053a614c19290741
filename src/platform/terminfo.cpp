// Terminfo strings made safe to expand and write.
#include "platform/terminfo.h"

#include <ncursesw/curses.h>

#include <cctype>
#include <cstdlib>

// Last: term.h defines a macro for every capability name.
#include <ncursesw/term.h>

namespace qv {

// Copies the stretches between paddings: in "ab$<5>c" the search finds "$<" at 2 and ">" at 5,
// appends "ab" and goes on at 6 with "c".
std::optional<std::string> without_padding(std::string_view cap) {
    std::string out;
    for (size_t at = 0; at < cap.size();) {
        const size_t pad = cap.find("$<", at);
        if (pad == std::string_view::npos) {
            out.append(cap.substr(at));
            break;
        }
        const size_t end = cap.find('>', pad + 2);
        if (end == std::string_view::npos) return std::nullopt;
        out.append(cap.substr(at, pad - at));
        at = end + 1;
    }
    return out;
}

bool takes_numbers_only(std::string_view cap, int count) {
    auto is = [&](size_t i, std::string_view set) {
        return i < cap.size() && set.find(cap[i]) != std::string_view::npos;
    };
    for (size_t i = 0; i < cap.size(); ++i) {
        if (cap[i] != '%') continue;
        size_t j = i + 1;
        if (j >= cap.size()) return true;  // a lone '%' at the end is written as is
        // A printf-like conversion: %[[:]flags][width[.precision]][doxXs].
        // Without the ':' only '#' and ' ' are flags ('-' and '+' are
        // operators then).
        if (cap[j] == ':') {
            ++j;
            while (is(j, "-+# ")) ++j;
        } else {
            while (is(j, "# ")) ++j;
        }
        while (j < cap.size() && std::isdigit(static_cast<unsigned char>(cap[j]))) ++j;
        if (is(j, ".")) {
            ++j;
            while (j < cap.size() && std::isdigit(static_cast<unsigned char>(cap[j]))) ++j;
        }
        if (j >= cap.size()) return false;
        const char op = cap[j];
        // Flags, width and precision are already skipped, so "%5s" and "%:-5s" are refused just
        // like "%s".
        if (op == 's' || op == 'l') return false;
        if (op == 'p') {
            if (j + 1 >= cap.size()) return false;
            const int n = cap[j + 1] - '0';
            if (n < 1 || n > count) return false;
            ++j;
        } else if (op == 'P' || op == 'g') {
            ++j;  // the variable's name
        } else if (op == '\'') {
            // Moves j to the closing quote, so that a quoted percent sign, as in "%'%'", does not
            // start a conversion of its own.
            j += 2;  // %'c'
        } else if (op == '{') {
            const size_t close = cap.find('}', j);
            if (close == std::string_view::npos) return false;
            j = close;
        }
        // Goes on after the whole conversion: in "%%s" both percent signs are taken together, so
        // the s is plain text and not a refused "%s".
        i = j;
    }
    return true;
}

namespace {

// The entry terminfo_load made current, and for which terminal and output.
TERMINAL* g_loaded = nullptr;
std::string g_loaded_term;
int g_loaded_fd = -1;

}  // namespace

bool terminfo_load(const char* term, int fd) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    // Still current (the check before the start read it): not read again.
    if (g_loaded != nullptr && cur_term == g_loaded && name != nullptr && g_loaded_term == name &&
        g_loaded_fd == fd)
        return true;
    int err = 0;
    // With a place to store the error, setupterm returns on failure; given null there, it would
    // print a message and exit the program.
    if (setupterm(term, fd, &err) != OK) return false;
    g_loaded = cur_term;
    g_loaded_term = name != nullptr ? name : "";
    g_loaded_fd = fd;
    return true;
}

void terminfo_unload() {
    // Frees whichever entry is current. Clearing g_loaded makes the next terminfo_load read the
    // entry again instead of comparing with a stale pointer.
    if (cur_term != nullptr) del_curterm(cur_term);
    g_loaded = nullptr;
}

std::string terminfo_string(const char* name) {
    const char* s = tigetstr(name);
    // tigetstr gives null for a capability the entry lacks and -1 for a name that is no string
    // capability; neither points to text.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return without_padding(s).value_or("");
}

std::string terminfo_param_string(const char* name, int count) {
    std::string s = terminfo_string(name);
    return takes_numbers_only(s, count) ? s : "";
}

// tiparm is variadic, so cap should have passed takes_numbers_only with a count of 1. The result
// lies in storage that later calls reuse, hence the copy.
std::optional<std::string> expand(const std::string& cap, int a) {
    if (cap.empty()) return std::nullopt;
    const char* s = tiparm(cap.c_str(), a);
    if (!s) return std::nullopt;
    return std::string(s);
}

std::optional<std::string> expand(const std::string& cap, int a, int b) {
    if (cap.empty()) return std::nullopt;
    const char* s = tiparm(cap.c_str(), a, b);
    if (!s) return std::nullopt;
    return std::string(s);
}

}  // namespace qv
