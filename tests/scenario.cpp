/*
 * Runs the whole program in a private temporary directory, fed by keys queued beforehand. A test
 * writes its files and queues its keys, calls run, then reads the screen, the program's state and
 * the files left behind. TempDir changes the current directory of the whole process, so relative
 * names in the command tail resolve inside it.
 */
#include "scenario.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::test {

TempDir::TempDir() {
    old_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    if (!p) std::abort();
    path_ = p;
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    // Leaves the directory before deleting it; the error code keeps remove_all from throwing out
    // of a destructor.
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    write_file(path_ / name, bytes);
}

std::string TempDir::read(const std::string& name) const {
    return read_file(path_ / name);
}

bool TempDir::exists(const std::string& name) const {
    // symlink_status looks at the link itself, so a dangling symlink counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::string fixture(const std::string& rel) {
    return std::string(QV_FIXTURES) + "/" + rel;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int error_beeps(const ScriptedConsole& con) {
    const std::vector<ToneEvent>& t = con.tones();
    int n = 0;
    // A beep is a pair of events: 220 Hz for 54.6875 ms, then silence for 7.8125 ms. Comparing i +
    // 1 keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        n += t[i].hz == 220 && std::abs(t[i].ms - 62.5 * 7 / 8) < 0.01 && t[i + 1].hz == 0 &&
             std::abs(t[i + 1].ms - 62.5 / 8) < 0.01;
    }
    return n;
}

void Scenario::run(const std::string& tail, char work_file_answer, char file_mode) {
    program = std::make_unique<Program>(con, tail, work_file_answer, file_mode);
    try {
        status = program->run();
    } catch (const ScriptExhausted&) {
        // The throw skips the assignment, so status keeps its -1; program stays alive for st().
        exhausted = true;
    }
}

std::string Scenario::trimmed(int r) {
    std::string s = row(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void open_file(Scenario& s, const std::string& bytes, char answer, const std::string& name) {
    s.dir.write(name, bytes);
    s.con.key(plain_key(static_cast<uint8_t>(answer)));
}

void edit_file(Scenario& s, const std::string& bytes) {
    open_file(s, bytes, 'w');
    s.con.key(ext_key(scan::Ins), kAfterWait);
}

void change_first_byte(Scenario& s, const std::string& name, const std::string& bytes) {
    open_file(s, bytes, 'w', name);
    // Z is delayed as well, so that a hint drawn after Ins cannot swallow it.
    s.con.key(ext_key(scan::Ins), kAfterWait).key(plain_key('Z'), kAfterWait);
}

}  // namespace qv::test
