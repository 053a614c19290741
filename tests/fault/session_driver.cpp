// Runs whole editor sessions for the fault scripts: the program on the
// scripted console (keys from the command line, a virtual clock, no
// terminal), so that a script can kill it at any system call and look at
// the files it leaves.
//   qv_session_driver [options] TAIL KEYS
// KEYS is a comma-separated list, each key 1.1 virtual seconds after the
// one before (past the input hint's one-second wait): a single character
// is that plain key; "t:TEXT" types TEXT; SP, ENTER, ESC, INS, F3, F5, F9,
// UP, DOWN, LEFT, RIGHT, PGDN, PGUP, HOME, END, CTRLPGDN, ALTZ name keys;
// CLOSE is the terminal closing there (its input ends).
// Options:
//   --marker-at K      write "qv-edit-begin" to stderr (one write) at the
//                      wait whose next key is key K (1-based)
//   --states DIR       copy qv1.tmp to DIR/state.N whenever it holds what
//                      it did not hold at the last wait
//   --show-at K        print the cursor position and line (control codes
//                      as ".") at the wait whose next key is key K
//   --on-shell CMD     F9 runs CMD with /bin/sh instead of a shell
// Prints "row24: TEXT" for every new text of row 24, "recovery offered"
// when the unsaved-edits question came, "exit N" or "script ran out", and
// the program's final message. Exit status 0 when the program ended, 3 when
// the script ran out, 64 for usage.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/scripted_console.h"
#include "scenario.h"

namespace {

namespace fs = std::filesystem;
using qv::ext_key;
using qv::Key;
using qv::plain_key;
using qv::test::kAfterWait;
namespace scan = qv::scan;

const std::map<std::string, Key> kNamed = {
    {"SP", plain_key(' ')},          {"ENTER", plain_key(13)},
    {"ESC", plain_key(27)},          {"INS", ext_key(scan::Ins)},
    {"F3", ext_key(scan::F3)},       {"F5", ext_key(scan::F5)},
    {"F9", ext_key(scan::F9)},       {"UP", ext_key(scan::Up)},
    {"DOWN", ext_key(scan::Down)},   {"LEFT", ext_key(scan::Left)},
    {"RIGHT", ext_key(scan::Right)}, {"PGDN", ext_key(scan::PgDn)},
    {"PGUP", ext_key(scan::PgUp)},   {"HOME", ext_key(scan::Home)},
    {"END", ext_key(scan::End)},     {"CTRLPGDN", ext_key(scan::CtrlPgDn)},
    {"ALTZ", ext_key(scan::AltZ)},
};

// The keys of a script; false on a token it does not know. `closes` is set
// when the script ends with the terminal closing.
bool parse_keys(const std::string& script, std::vector<Key>& keys, bool& closes) {
    std::stringstream in(script);
    std::string tok;
    closes = false;
    while (std::getline(in, tok, ',')) {
        if (closes) {
            std::fprintf(stderr, "CLOSE ends a script\n");
            return false;
        }
        if (tok == "CLOSE") {
            closes = true;
        } else if (tok.rfind("t:", 0) == 0) {
            for (char c : tok.substr(2)) keys.push_back(plain_key(static_cast<unsigned char>(c)));
        } else if (tok.size() == 1) {
            keys.push_back(plain_key(static_cast<unsigned char>(tok[0])));
        } else if (auto it = kNamed.find(tok); it != kNamed.end()) {
            keys.push_back(it->second);
        } else {
            std::fprintf(stderr, "unknown key %s\n", tok.c_str());
            return false;
        }
    }
    return true;
}

std::string read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    long marker_at = -1, show_at = -1;
    std::string states, on_shell;
    int i = 1;
    for (; i + 1 < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
        std::string opt = argv[i];
        if (opt == "--marker-at")
            marker_at = std::atol(argv[i + 1]);
        else if (opt == "--show-at")
            show_at = std::atol(argv[i + 1]);
        else if (opt == "--states")
            states = argv[i + 1];
        else if (opt == "--on-shell")
            on_shell = argv[i + 1];
        else
            i = argc;
    }
    std::vector<Key> keys;
    bool closes = false;
    if (i + 2 != argc || !parse_keys(argv[i + 1], keys, closes)) {
        std::fprintf(stderr,
                     "usage: qv_session_driver [--marker-at K] [--states DIR] "
                     "[--show-at K] [--on-shell CMD] TAIL KEYS\n");
        return 64;
    }
    const std::string tail = argv[i];

    qv::ScriptedConsole con;
    for (Key k : keys) con.key(k, kAfterWait);
    if (closes) con.close_input(kAfterWait);
    std::unique_ptr<qv::Program> program;
    std::set<std::string> seen;
    std::string last_state;
    int state_no = 0;
    bool marked = false, offered = false;
    con.on_wait = [&] {
        const long next = static_cast<long>(keys.size() + (closes ? 1 : 0) - con.keys_left()) + 1;
        if (next == marker_at && !marked) {
            marked = true;
            ssize_t n = ::write(2, "qv-edit-begin\n", 14);
            (void)n;
        }
        std::string row24 = trimmed(con.screen().row_text(24));
        if (row24.find(" qv1.tmp: unsaved edits of ") == 0) offered = true;
        if (!row24.empty() && seen.insert(row24).second) std::printf("row24: %s\n", row24.c_str());
        if (next == show_at && program) {
            qv::EditorState& st = program->state();
            std::string line = st.record_buffer[static_cast<size_t>(st.cur_row)].shown;
            for (char& c : line)
                if (static_cast<unsigned char>(c) < 32) c = '.';
            std::printf("at key %ld: pos=%lld line=%s\n", next, static_cast<long long>(st.cur_pos),
                        line.c_str());
        }
        if (!states.empty() && fs::exists("qv1.tmp")) {
            std::string now = read_file("qv1.tmp");
            if (now != last_state) {
                last_state = now;
                std::ofstream(states + "/state." + std::to_string(++state_no), std::ios::binary)
                    << now;
            }
        }
    };
    if (!on_shell.empty()) {
        con.on_shell = [&] {
            int rc = std::system(on_shell.c_str());
            (void)rc;
        };
    }
    program = std::make_unique<qv::Program>(con, tail);
    int rc = 0;
    try {
        int status = program->run();
        std::printf("exit %d\n", status);
    } catch (const qv::ScriptExhausted&) {
        std::printf("script ran out\n");
        rc = 3;
    }
    if (offered) std::printf("recovery offered\n");
    if (!program->final_message().empty())
        std::printf("message: %s\n", program->final_message().c_str());
    return rc;
}
