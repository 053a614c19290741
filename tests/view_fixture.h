// A work file opened on the scripted console with the view reset on it, and
// the record and text files the view tests are made of.
#pragma once

#include <cstdio>
#include <string>

#include "display/filters.h"
#include "display/record_view.h"
#include "input/policy.h"
#include "platform/scripted_console.h"
#include "scenario.h"

namespace qv::test {

struct View {
    TempDir dir;
    ScriptedConsole con;
    EditorState st;

    explicit View(const std::string& bytes, int64_t rec_len = 16, bool ascii = false,
                  int64_t rec_offset = 0) {
        dir.write("F.BIN", bytes);
        st.console = &con;
        st.failure_policy = FailurePolicy::main_loop;
        build_filter_tables(st);
        st.work_file->open((dir.path() / "F.BIN").string(), FileHandle::Mode::read);
        st.file_len = static_cast<int64_t>(bytes.size());
        st.rec_len = rec_len;
        st.rec_offset = rec_offset;
        st.ascii_mode = ascii;
        st.mode_letter = ascii ? "A" : "B";
        reset_view(st);
    }
    std::string row(int r) { return con.screen().row_text(r); }
    std::string text(int r, int col, int n) { return row(r).substr(col - 1, n); }
    uint8_t attr(int r, int c) { return con.screen().cell(r, c).attr; }
    const BufferLine& line(int i) { return st.record_buffer[i]; }
};

// n records of len bytes: "R0001-----------" and so on.
inline std::string records(int n, int len = 16) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "R%04d", i % 10000);
        std::string r = buf;
        r.resize(len, '-');
        out += r.substr(0, len);
    }
    return out;
}

// n text lines "L0001" ... each ended by CR LF (or `end`), then a Ctrl-Z.
inline std::string text_lines(int n, const std::string& end = "\r\n") {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "L%04d", i % 10000);
        out += buf + end;
    }
    return out + "\x1a";
}

}  // namespace qv::test
