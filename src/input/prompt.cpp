#include "input/prompt.h"
namespace qv {
void print_wrapped(TextScreen& scr, std::string_view text) { scr.print(text); }
void print_marked(TextScreen& scr, std::string_view text, int, int, int) { scr.print(text); }
void show_key_lines(EditorState&, int, int, int, std::string_view, std::string_view) {}
int key_prompt(EditorState&, int, int, int, std::string_view, std::string_view, double) { return 0; }
void prompt_line(EditorState&, int, int, std::string_view, std::string&) {}
void error_beep(EditorState&) {}
void flush_keys(EditorState& st) { st.console->flush_keys(); }
}  // namespace qv
