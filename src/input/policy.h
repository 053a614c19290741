// The four failure policies in one place. Steps that may fail run through
// attempt(), which applies the policy in force:
//   main loop: skip the failing step (a prompt abort unwinds the command);
//   start-up:  print "error" and the code, end the program;
//   chooser:   FatalFailure, which the program's top turns into the fatal
//              error screen (end or restart);
//   quiet:     skip the failing step.
// The start-up policy writes on the screen, so the policies live on the
// floor of the message area, above the platform; the policy in force is a
// field of the editor state.
#pragma once

#include <utility>

#include "core/editor_state.h"
#include "core/failure.h"

namespace qv {

// Applies the policy in force to a failure. Returns normally when the step
// is to be skipped; throws (PromptAborted, ProgramExit, FatalFailure)
// otherwise.
void handle_failure(EditorState& st, const Failure& f);

// Adds a line for standard error after the end of the program (UTF-8, real
// paths: what is printed is made safe for the terminal then).
void add_exit_message(EditorState& st, const std::string& line);

// Runs step(); on a Failure applies the policy. True when the step ran
// without failure.
template <class F>
bool attempt(EditorState& st, F&& step) {
    try {
        std::forward<F>(step)();
        return true;
    } catch (const PromptAborted&) {
        throw;
    } catch (const Failure& f) {
        handle_failure(st, f);
        return false;
    }
}

}  // namespace qv
