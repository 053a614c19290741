// Failures carry a numeric code of the failure table; the failure policy in
// force decides what happens to them (see input/policy.h).
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

struct Failure : std::runtime_error {
    int code;
    explicit Failure(int c, const std::string& what = "")
        : std::runtime_error(what.empty() ? "failure " + std::to_string(c) : what), code(c) {}
};

// F3 in a prompt: unwinds the running command (code 11).
struct PromptAborted : Failure {
    PromptAborted() : Failure(11, "prompt aborted") {}
};

// Ends the program with the given exit status (the screen is cleared first
// by whoever throws it, as the situation needs).
struct ProgramExit {
    int status = 0;
};

// The terminal went away (its input ended, as when its window is closed):
// the program ends as a hang-up ends it, unsaved edits kept and the user
// told on stderr where they are.
struct InputClosed {};

// Restarts the program from its very beginning with a fresh state.
struct ProgramRestart {};

// A failure under the chooser policy: ends in the fatal error screen. Not a
// Failure, so that no step skips it on the way up.
struct FatalFailure {
    int code = 0;
};

// Failure codes used by the program itself.
namespace code {
constexpr int illegal_function = 5, prompt_abort = 11, device_fault = 25, no_paper = 27,
              file_not_found = 53, bad_file_mode = 54, file_exists = 58, disk_full = 61,
              past_end = 62, bad_file_name = 64, too_many_files = 67, device_unavailable = 68,
              permission = 70, device_io = 57, rename_across = 74, path_file = 75,
              path_not_found = 76;
}

// Text of the fatal error screen for a code (the catch-all for unknown ones).
const char* failure_text(int code);

}  // namespace qv
