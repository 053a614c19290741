// Program start, the file choice and the open sequence, and the run of the
// whole program on a console.
#pragma once

#include <memory>
#include <string>

#include "core/editor_state.h"
#include "platform/files.h"

namespace qv {

class Program {
  public:
    // work_file_answer: 'r' or 'w' answers the work-file question of the
    // first file ahead (the -r and -w options), 0 asks it. file_mode: 'A'
    // or 'B' opens the first file in that file mode (-a, -b), 0 takes the
    // mode from its last byte.
    Program(Console& con, std::string command_tail, char work_file_answer = 0, char file_mode = 0);
    // Runs until the program ends; returns the exit status. Restarts from
    // the fatal error screen begin afresh with a new state.
    int run();
    EditorState& state() { return *st_; }
    // A line to print after the terminal is restored ("error 53", say).
    const std::string& final_message() const { return final_message_; }

  private:
    Console& con_;
    std::string tail_;
    char work_file_answer_;
    char file_mode_;
    std::unique_ptr<EditorState> st_;
    std::string final_message_;

    void start();
};

// The open sequence with a name, after the save question (which Alt+L asks
// before it closes the old file): banner, read/write question, work copy,
// the checks and the layouts. False when the file cannot be opened (the
// user was told); the caller goes back to the file choice.
// `file.shown` is the name as the screen shows it (source_name).
bool open_file(EditorState& st, const FileName& file);
// The file choice and the open sequence, until a file is open. `name` is
// the command tail or "" (the file choice).
void choose_and_open(EditorState& st, std::string name);
// The open sequence from its file type step (Alt+M).
void open_from_file_type_step(EditorState& st);

// Reads "qv.cnf" from the current directory when it exists and is not
// empty, and applies it to the colours (core/config.h).
void read_config(EditorState& st);

}  // namespace qv
