#include "input/help.h"
namespace qv {
void show_help_page(EditorState&, int) {}
}  // namespace qv
