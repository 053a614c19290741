// Fuzzes the whole program: random key scripts on the scripted console over
// small files, in file mode B (records, ".STM", ".DBF") and file mode A
// (text), read and write open, started with a name or with the file choice.
// Beside the sanitizers' watch, at every wait for a key: the work copy keeps
// the length of the file it was made from, and the cursor stays within the
// record buffer's bounds. No failure may escape the program.
//
// Each run works in one private directory, emptied before the run, and the
// key alphabet has no "/" or "\", so no typed name reaches outside it. The
// virtual clock of the scripted console makes every run short and the same
// each time.
//
// Input: a byte of settings (file kind, read or write open, overtype, how
// the program is started, a "qv.cnf"), three bytes shaping the file, then
// two bytes per key: the key, and its delay with the kind of key.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "fuzz_check.h"
#include "platform/cp437.h"
#include "platform/scripted_console.h"

namespace {

using qv::fuzz::check;
namespace fs = std::filesystem;

constexpr size_t kMaxKeys = 400;

// The extended keys the program knows (and a few it does not).
const std::vector<int>& extended_keys() {
    static const std::vector<int> keys = [] {
        std::vector<int> k = {1, 3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 104, 132, 133};
        for (int c = 16; c <= 25; ++c) k.push_back(c);    // Alt+Q..Alt+P
        for (int c = 30; c <= 38; ++c) k.push_back(c);    // Alt+A..Alt+L
        for (int c = 44; c <= 50; ++c) k.push_back(c);    // Alt+Z..Alt+M
        for (int c = 59; c <= 68; ++c) k.push_back(c);    // F1..F10
        for (int c = 115; c <= 129; ++c) k.push_back(c);  // Ctrl keys, Alt+1..Alt+0
        return k;
    }();
    return keys;
}

// The private directory of this process, and the directory to come back to.
struct Place {
    fs::path dir;
    int home = -1;
};

const Place& place() {
    static const Place p = [] {
        Place p;
        p.home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string tmpl = (fs::temp_directory_path() / "qv-fuzz-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        check(made != nullptr && p.home >= 0, "a private directory");
        p.dir = made;
        // Removed when the fuzzer ends normally.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(place().dir, ec);
        });
        return p;
    }();
    return p;
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << bytes;
}

struct Setup {
    std::string name;    // the file made
    std::string bytes;   // its contents
    std::string tail;    // the command tail
    bool named = false;  // started with a name (the open question comes first)
};

Setup make_files(const uint8_t* h) {
    const uint8_t settings = h[0], a = h[1], b = h[2], c = h[3];
    Setup s;
    switch (settings & 3) {
        case 0:  // records; a of 0 makes an empty file
            s.name = "r.bin";
            for (int i = 0; i < a * 5; ++i) s.bytes.push_back(static_cast<char>(i * 7 + b));
            break;
        case 1: {  // text lines, CR LF or a bare LF, some longer than a view line
            s.name = "t.txt";
            const int width = c & 1 ? 300 : 90;
            for (int i = 0; i < 1 + a % 60; ++i) {
                s.bytes += std::string(static_cast<size_t>((i * 37 + b) % width), 'a' + i % 26);
                s.bytes += (c & 2) && i % 7 == 3 ? "\n" : "\r\n";
            }
            s.bytes += "\x1a";
            break;
        }
        case 2:  // 64-byte records
            s.name = "s.stm";
            for (int i = 0; i < 1 + a * 4; ++i) s.bytes.push_back(static_cast<char>('A' + i % 50));
            break;
        default: {  // a dBASE III header: header length and record length
            s.name = "d.dbf";
            const int header = 12 + b % 64, rec = c % 41;
            s.bytes.assign(static_cast<size_t>(header + rec * (1 + a % 20) + 1), ' ');
            s.bytes[0] = 3;
            s.bytes[8] = static_cast<char>(header), s.bytes[9] = 0;
            s.bytes[10] = static_cast<char>(rec), s.bytes[11] = 0;
            break;
        }
    }
    write_file(s.name, s.bytes);
    write_file("other.txt", "a second file\r\n\x1a");
    if (settings & 0x40) {
        write_file("qv.cnf", "c.vorne=" + std::to_string(b % 40 - 4) +
                                 ",c.hinten=" + std::to_string(c % 20 - 2) + "\r\n");
    }
    switch ((settings >> 4) & 3) {
        case 0:
            s.tail = s.name, s.named = true;
            break;
        case 1:
            s.tail = "R.BIN T.TXT";
            break;  // no such file: the file choice
        case 2:
            s.tail = "";
            break;
        default:
            s.tail = "*.*";
            break;
    }
    if (((settings >> 4) & 3) == 1 && (settings & 3) == 0) {
        // Another case than the file's own: looked up by its one match.
        s.tail = "R.BIN", s.named = true;
    }
    return s;
}

void add_keys(qv::ScriptedConsole& con, const Setup& s, uint8_t settings, const uint8_t* data,
              size_t size) {
    if (s.named) {
        con.key(qv::plain_key(settings & 4 ? 'w' : 'r'));
        if (settings & 8) con.key(qv::ext_key(qv::scan::Ins), 1100);
    }
    const auto& ext = extended_keys();
    for (size_t i = 0; i + 1 < size && i / 2 < kMaxKeys; i += 2) {
        const uint8_t k = data[i], d = data[i + 1];
        const int when = d & 0x7f;
        const double after = when < 96 ? when * 10.0 : 1100.0 + (when - 96) * 1000.0;
        if (d & 0x80) {
            con.key(qv::ext_key(ext[k % ext.size()]), after);
        } else if (k == 0) {
            con.shift_esc(after);
        } else {
            // No path separators: every name typed stays in the directory.
            int code = k == '/' ? '*' : k == '\\' ? '?' : k;
            con.key(qv::plain_key(code), after);
        }
    }
}

// What must hold whenever the program waits for a key.
void check_state(qv::EditorState& st) {
    if (!st.work_file->is_open() || st.file_len <= 0) return;
    if (st.write_open) {
        check(st.work_file->length() == st.file_len, "the work copy keeps its length");
        struct stat on_disk {};
        if (::stat(st.work_path.c_str(), &on_disk) == 0)
            check(on_disk.st_size == st.file_len, "the work copy on disk keeps its length");
    }
    check(st.cur_row >= 1 && st.cur_col >= 1, "the cursor is at line 1, column 1 or after");
    check(st.cur_row <= st.max_row_cur + 1, "the cursor line is within the buffer's bound");
    check(st.cur_row < static_cast<int64_t>(st.record_buffer.size()),
          "the cursor line is a line of the record buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Place& p = place();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(p.dir, ec)) fs::remove_all(e.path(), ec);
    check(::chdir(p.dir.c_str()) == 0, "into the private directory");

    const Setup setup = make_files(data);
    qv::ScriptedConsole con;
    add_keys(con, setup, data[0], data + 4, size - 4);
    std::unique_ptr<qv::Program> program;
    int idle_waits = 0;
    // QV_FUZZ_SHOW=1 prints the screen at every wait (to look into an input).
    static const bool show = std::getenv("QV_FUZZ_SHOW") != nullptr;
    con.on_wait = [&] {
        if (show)
            std::fprintf(stderr, "---- wait\n%s\n", qv::to_utf8(con.screen().to_text()).c_str());
        check_state(program->state());
        // A program that keeps waiting with time limits after the script
        // ended would run for ever in virtual time: end it like a user would.
        if (con.script_done() && ++idle_waits > 50) throw qv::ScriptExhausted();
    };
    program = std::make_unique<qv::Program>(con, setup.tail);
    try {
        program->run();
    } catch (const qv::ScriptExhausted&) {
    }
    program.reset();
    check(::fchdir(p.home) == 0, "back to the starting directory");
    return 0;
}
