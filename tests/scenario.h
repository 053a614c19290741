// Scenario tests: the whole program on the scripted console in a private
// temporary directory.
#pragma once

#include <filesystem>
#include <string>

#include "app/startup.h"
#include "platform/scripted_console.h"

namespace qv::test {

// A temporary directory that is the current directory while it lives.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};

// Path of a file in tests/fixtures.
std::string fixture(const std::string& rel);

// The bytes of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// Makes or replaces a file holding bytes.
void write_file(const std::filesystem::path& path, const std::string& bytes);

struct Scenario {
    TempDir dir;
    ScriptedConsole con;
    std::unique_ptr<Program> program;
    int status = -1;         // exit status, -1 when the script ran out
    bool exhausted = false;  // the program waited for a key the script lacks

    // Runs the program with a command tail until it ends or the script runs
    // out; work_file_answer as the -r and -w options give it ('r', 'w').
    void run(const std::string& tail, char work_file_answer = 0, char file_mode = 0);
    EditorState& st() { return program->state(); }
    std::string row(int r) { return con.screen().row_text(r); }
    // Row text with trailing blanks removed.
    std::string trimmed(int r);
    std::string screen_text() { return con.screen().to_text(); }
};

// A help page or the input hint drawn in a pass swallows keys for a second;
// a key scripted this much later reaches the program.
constexpr double kAfterWait = 1100;

// How many error beeps (a 220 Hz thirty-second note and its rest) sounded.
int error_beeps(const ScriptedConsole& con);

// Two 16-byte records, the usual file of the editing tests.
inline const std::string kTwoRecords = "0123456789abcdefGHIJKLMNOPQRSTUV";

// Makes the file name holding bytes and answers the open question with
// answer ('r' read open, 'w' write open); run(name) then opens it.
void open_file(Scenario& s, const std::string& bytes, char answer = 'r',
               const std::string& name = "f.bin");
// Opens f.bin (holding bytes) for writing and switches overtype mode on.
void edit_file(Scenario& s, const std::string& bytes = kTwoRecords);
// Opens name (holding bytes) for writing and types Z over its first byte.
void change_first_byte(Scenario& s, const std::string& name, const std::string& bytes);

}  // namespace qv::test
