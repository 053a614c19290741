// Reading terminfo capabilities so that a damaged or crafted entry cannot
// harm qv: padding is removed (qv writes the strings itself and never
// waits), and a parameterised string is only expanded when it takes
// numbers alone, as many as qv passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The capability without its padding: every "$<...>" is removed, well
// formed ("$<5>", "$<2*/>") or not ("$<abc>"). Nothing when a "$<" is not
// closed: such a string cannot be told apart from its padding.
std::optional<std::string> without_padding(std::string_view cap);

// Whether a parameterised string reads nothing but its first `count`
// numeric parameters: no "%s" or "%l" (they would take a number as a text
// pointer) and no "%p" beyond `count` (a parameter that was never passed).
bool takes_numbers_only(std::string_view cap, int count);

// Makes the entry of `term` (TERM when null) the current terminal, for
// output on fd; false when there is none.
bool terminfo_load(const char* term = nullptr, int fd = 1);

// Frees the entry terminfo_load made current.
void terminfo_unload();

// A string capability of the current terminal (after setupterm), without
// its padding; "" when the entry lacks it or it is unusable.
std::string terminfo_string(const char* name);

// A parameterised string capability that takes `count` numbers; "" when
// the entry lacks it or it would read anything else.
std::string terminfo_param_string(const char* name, int count);

// The capability expanded with its parameters; nothing when it is "".
std::optional<std::string> expand(const std::string& cap, int a);
std::optional<std::string> expand(const std::string& cap, int a, int b);

}  // namespace qv
