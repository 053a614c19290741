// Drives a block write the way a user does, for the fault scripts: the
// whole program on the scripted console opens FILE (r: read open, w: write
// open with its work copy in the current directory), the block marks are
// set to BEG and END (and the copy mask to MASK), then Alt+W, DEST typed,
// and ANSWER to the overtype-or-append question when it comes:
//   qv_block_driver r|w FILE BEG END DEST [o|a [MASK]]
// Prints every message the program showed ("row24: ...", UTF-8; a long
// one from row 23 with its second row).
// Exit status: 0 the progress line ends the command, 2 an error message
// was shown, 1 neither, 64 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/scripted_console.h"
#include "scenario.h"

int main(int argc, char** argv) {
    if (argc < 6 || argc > 8 || (argv[1][0] != 'r' && argv[1][0] != 'w')) {
        std::fprintf(stderr, "usage: qv_block_driver r|w FILE BEG END DEST [o|a [MASK]]\n");
        return 64;
    }
    const std::string file = argv[2], dest = argv[5];
    const long long beg = std::atoll(argv[3]), end = std::atoll(argv[4]);
    const std::string answer = argc > 6 ? argv[6] : "", mask = argc > 7 ? argv[7] : "";

    qv::ScriptedConsole con;
    qv::Program program(con, file);
    std::vector<std::string> rows;
    bool first = true;
    con.on_wait = [&] {
        if (first) {
            first = false;
            program.state().block_beg = beg;
            program.state().block_end = end;
            program.state().copy_mask = mask;
        }
        auto row = [&](int n) {
            std::string r = con.screen().row_text(n);
            while (!r.empty() && r.back() == ' ') r.pop_back();
            return r;
        };
        // A long message begins on row 23 and goes on in row 24.
        std::string r = row(24);
        if (row(23).rfind(" ERROR", 0) == 0 && row(25).rfind("  press any key", 0) == 0) {
            r = row(23) + r;
        }
        // The answer being typed is no message.
        if (r.rfind("write block to file? ", 0) == 0) return;
        if (rows.empty() || rows.back() != r) rows.push_back(r);
    };
    con.key(qv::plain_key(argv[1][0]));
    con.key(qv::ext_key(qv::scan::AltW), qv::test::kAfterWait).text(dest + "\r");
    if (!answer.empty()) con.key(qv::plain_key(static_cast<unsigned char>(answer[0])));
    try {
        program.run();
    } catch (const qv::ScriptExhausted&) {
    }
    bool error = false;
    for (const std::string& r : rows) {
        std::printf("row24: %s\n", qv::to_utf8(r).c_str());
        error |= r.rfind(" ERROR", 0) == 0;
    }
    if (error) return 2;
    return !rows.empty() && rows.back().find("bytes moved") != std::string::npos ? 0 : 1;
}
