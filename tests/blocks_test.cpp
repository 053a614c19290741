// Scenario tests of the block commands: F7 and F8 with the block size line,
// Alt+W with its prompt, question, messages and progress line, and the
// destinations it must refuse.
#include "editing/blocks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "core/text.h"
#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3), kF4 = ext_key(scan::F4), kF7 = ext_key(scan::F7),
              kF8 = ext_key(scan::F8), kAltW = ext_key(scan::AltW);

// Bytes 0..255 over and over, so every position's byte is known.
std::string counting(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

// A run on f.bin with the marks and the copy mask set as the program
// starts; row 24 is noted whenever the program waits and it changed.
struct BlockRun {
    Scenario s;
    std::vector<std::string> rows24;
    std::vector<std::string> attrs24;

    BlockRun(const std::string& bytes, int64_t beg, int64_t end, std::string mask = "",
             char open = 'r') {
        s.dir.write("f.bin", bytes);
        s.con.key(plain_key(open));
        s.con.on_wait = [this, beg, end, mask, first = true]() mutable {
            if (first) {
                first = false;
                s.st().block_beg = beg;
                s.st().block_end = end;
                s.st().copy_mask = mask;
            }
            std::string r = s.trimmed(24);
            if (rows24.empty() || rows24.back() != r) {
                rows24.push_back(r);
                attrs24.push_back(s.con.screen().row_attrs(24).substr(0, 4));
            }
        };
    }
    // Alt+W, the destination typed and Enter.
    BlockRun& write(const std::string& answer) {
        s.con.key(kAltW, kAfterWait).text(answer + "\r");
        return *this;
    }
    BlockRun& answer(char c) {
        s.con.key(plain_key(c));
        return *this;
    }
    void run() { s.run("f.bin"); }
    bool showed(const std::string& row) const {
        return std::find(rows24.begin(), rows24.end(), row) != rows24.end();
    }
    // The attributes of row 24 when it showed row (red: "4747").
    std::string colours_of(const std::string& row) const {
        auto it = std::find(rows24.begin(), rows24.end(), row);
        return it == rows24.end() ? "" : attrs24[static_cast<size_t>(it - rows24.begin())];
    }
    bool beeped() const { return error_beeps(s.con) > 0; }
};

// F8 on byte 200 and then F7 on byte 100, the cursor put there with F4.
TEST(Blocks, MarksShowTheBlockSize) {
    Scenario s;
    s.dir.write("f.bin", counting(300));
    std::vector<std::string> rows3;
    s.con.on_wait = [&] {
        std::string r = s.trimmed(3);
        if (rows3.empty() || rows3.back() != r) rows3.push_back(r);
    };
    s.con.key(plain_key('r'));
    s.con.key(kF4, kAfterWait).text("b200\r").key(kF8, kAfterWait);
    s.con.key(kF4, kAfterWait).text("b100\r").key(kF7, kAfterWait);
    s.run("f.bin");
    EXPECT_NE(std::find(rows3.begin(), rows3.end(), "Block Size: 0 - 200   (= 201 bytes     )"),
              rows3.end());
    EXPECT_EQ(s.trimmed(3), "Block Size: 100 - 200   (= 101 bytes     )");
    EXPECT_EQ(s.st().block_beg, 100);
    EXPECT_EQ(s.st().block_end, 200);
    // In the colours in force: the help page drawn at the head of the pass
    // left 7 on 0.
    EXPECT_EQ(s.con.screen().row_attrs(3).substr(0, 2), "07");
}

TEST(Blocks, SizeLineNumbers) {
    EXPECT_EQ(block_size_line(100, 200), "Block Size: 100 - 200   (= 101 bytes     )");
    EXPECT_EQ(block_size_line(200, 100), "Block Size: 200 - 100   (=-99 bytes     )");
    EXPECT_EQ(block_progress_line(20000, 25000), " 20000  bytes moved ... rest= 5000 ...");
}

// No block: the marks equal, reversed, or one of them never set.
TEST(Blocks, NoBlockIsRefused) {
    const std::pair<int64_t, int64_t> marks[] = {{0, 0}, {0, 200}, {100, 100}, {200, 100}};
    for (auto [beg, end] : marks) {
        BlockRun b(counting(300), beg, end);
        b.write("out.bin");
        b.run();
        EXPECT_TRUE(b.showed(" ERROR : no block defined")) << beg << "-" << end;
        EXPECT_EQ(b.colours_of(" ERROR : no block defined"), "4747");
        EXPECT_TRUE(b.beeped());
        EXPECT_FALSE(b.s.dir.exists("out.bin")) << beg << "-" << end;
    }
}

TEST(Blocks, WritesANewFileInPiecesWithProgress) {
    BlockRun b(counting(30000), 1001, 26000);
    b.write("out.bin");
    b.run();
    EXPECT_EQ(b.s.dir.read("out.bin"), counting(30000).substr(1000, 25000));
    // The end of the longer first progress line stays after the second.
    EXPECT_EQ(b.s.trimmed(24), " 25000  bytes moved ... rest= 0 ......");
    // The name is kept upper-cased, the file was created as typed.
    EXPECT_EQ(b.s.st().block_dest, "OUT.BIN");
    EXPECT_FALSE(b.s.dir.exists("OUT.BIN"));
    // The view and the marks are unchanged.
    EXPECT_EQ(b.s.st().cur_pos, 1);
    EXPECT_EQ(b.s.st().block_beg, 1001);
}

// The last progress line (the block is moved) is shown only once the
// destination holds the block: never presented while the new file is still
// a temporary one, or the old file still in its place.
TEST(Blocks, FinalProgressLineOnlyOnceTheFileIsInPlace) {
    const std::string data = counting(50000);
    const std::string block = data.substr(0, 45000);
    struct Case {
        const char* old;  // the destination before (nullptr: none)
        char answer;
        std::string after;
    } cases[] = {
        {nullptr, 0, block},
        {"old contents", 'o', block},
        {"old contents", 'a', "old contents" + block},
    };
    for (const auto& c : cases) {
        BlockRun b(data, 1, 45000);
        if (c.old) b.s.dir.write("out.bin", c.old);
        b.write("out.bin");
        if (c.answer) b.answer(c.answer);
        b.s.con.on_present = [&] {
            if (b.s.row(24).find("rest= 0 ") == std::string::npos) return;
            EXPECT_EQ(b.s.dir.read("out.bin").size(), c.after.size()) << c.answer;
        };
        b.run();
        EXPECT_EQ(b.s.dir.read("out.bin"), c.after) << c.answer;
        EXPECT_EQ(b.s.trimmed(24), " 45000  bytes moved ... rest= 0 .......") << c.answer;
        EXPECT_TRUE(b.showed(" 45000  bytes moved ... rest= 0 .......")) << c.answer;
        b.s.con.on_present = nullptr;
    }
}

// The screen-copy key acts between the pieces of a long write: the copy
// shows the progress line of that moment.
TEST(Blocks, ScreenCopyBetweenPieces) {
    BlockRun b(counting(3000000), 1, 3000000);
    b.write("out.bin");
    b.s.con.shift_esc();
    b.run();
    EXPECT_EQ(b.s.dir.read("out.bin").size(), 3000000u);
    std::string copy = b.s.dir.read("QV3.SCR");
    ASSERT_EQ(copy.size(), 2050u);
    EXPECT_EQ(copy.substr(23 * 82, 42), " 2560000  bytes moved ... rest= 440000 ...");
}

TEST(Blocks, MaskedBlocks) {
    struct Case {
        std::string mask;
        int64_t beg, end;
        std::string file;
        std::string progress;
    } cases[] = {
        {"10", 1, 10, "acegi", " 5  bytes moved ... rest= 5 ..."},
        {"001", 1, 7, "cf", " 2  bytes moved ... rest= 5 ..."},
        {"00110101", 1, 16, "cdfhklnp", " 8  bytes moved ... rest= 8 ..."},
        {"111", 2, 6, "bcdef", " 5  bytes moved ... rest= 0 ..."},
        // Bytes after the end of the file count in the rest.
        {"10", 20, 40, "tvxz", " 4  bytes moved ... rest= 17 ..."},
    };
    for (const auto& c : cases) {
        BlockRun b("abcdefghijklmnopqrstuvwxyz", c.beg, c.end, c.mask);
        b.write("out.bin");
        b.run();
        EXPECT_EQ(b.s.dir.read("out.bin"), c.file) << c.mask;
        EXPECT_EQ(b.s.trimmed(24), c.progress) << c.mask;
    }
}

// The question for an existing file: a appends, o replaces, anything else
// beeps and leaves the file; an empty file is replaced without a question.
TEST(Blocks, OvertypeOrAppend) {
    const std::string q = cp437(" o≡overtype OUT.BIN    a≡append to OUT.BIN ?");
    BlockRun b("abcdefghij", 2, 4);
    b.s.dir.write("out.bin", "");
    b.write("out.bin");       // empty: replaced, no question
    b.write("").answer('a');  // the default, OUT.BIN: appended
    b.write("").answer('A');
    b.run();
    EXPECT_EQ(b.s.dir.read("out.bin"), "bcdbcdbcd");
    EXPECT_TRUE(b.showed(q));

    BlockRun o("abcdefghij", 5, 6);
    o.s.dir.write("out.bin", "a longer old file");
    o.write("OUT.BIN").answer('x');  // neither: beep, nothing written
    o.run();
    EXPECT_EQ(o.s.dir.read("out.bin"), "a longer old file");
    EXPECT_TRUE(o.beeped());

    BlockRun r("abcdefghij", 5, 6);
    r.s.dir.write("out.bin", "a longer old file");
    r.write("OUT.BIN").answer('o');
    r.run();
    EXPECT_EQ(r.s.dir.read("out.bin"), "ef");
}

TEST(Blocks, LongNamesAreShortenedInTheQuestion) {
    const std::string name = "a-rather-long-destination-name-for-blocks.bin";
    BlockRun b("abcdefghij", 2, 4);
    b.s.dir.write(name, "old");
    b.write(name).answer('a');
    b.run();
    const std::string want = cp437(
        " o≡overtype ...N-NAME-FOR-BLOCKS.BIN    a≡append to "
        "...N-NAME-FOR-BLOCKS.BIN ?");
    EXPECT_EQ(overtype_question(upper_case(name)), want);
    EXPECT_LE(want.size(), 79u);
    EXPECT_TRUE(b.showed(want));
    EXPECT_EQ(b.s.dir.read(name), "oldbcd");
    EXPECT_EQ(overtype_question("SHORT"), cp437(" o≡overtype SHORT    a≡append to SHORT ?"));
}

// Every other way of naming the open file is refused, and the file and
// what the user opened stay as they were.
TEST(Blocks, NeverOntoTheOpenFile) {
    struct Case {
        char open;
        std::string dest;
    } cases[] = {
        {'r', "f.bin"},    {'r', "./f.bin"},  {'r', "F.BIN"},    {'r', "link.bin"},
        {'r', "hard.bin"}, {'r', "ABSOLUTE"}, {'w', "qv1.tmp"},  {'w', "./QV1.TMP"},
        {'w', "f.bin"},    {'w', "link.bin"}, {'w', "hard.bin"},
    };
    for (const auto& c : cases) {
        BlockRun b("0123456789", 2, 5, "", c.open);
        ASSERT_EQ(::symlink("f.bin", (b.s.dir.path() / "link.bin").c_str()), 0);
        ASSERT_EQ(::link((b.s.dir.path() / "f.bin").c_str(), (b.s.dir.path() / "hard.bin").c_str()),
                  0);
        std::string dest = c.dest == "ABSOLUTE" ? (b.s.dir.path() / "f.bin").string() : c.dest;
        b.write(dest).answer('o');
        b.run();
        EXPECT_TRUE(b.showed(" ERROR : Destination file = Work file")) << c.open << " " << dest;
        EXPECT_EQ(b.colours_of(" ERROR : Destination file = Work file"), "4747");
        EXPECT_TRUE(b.beeped());
        EXPECT_EQ(b.s.dir.read("f.bin"), "0123456789") << c.open << " " << dest;
        if (c.open == 'w') {
            EXPECT_EQ(b.s.dir.read("qv1.tmp"), "0123456789") << dest;
        }
        // The help page is drawn again.
        EXPECT_NE(b.s.row(24).find("Alt+f"), std::string::npos) << dest;
    }
}

// In write open the hidden record and journal beside qv1.tmp keep what
// lets unsaved edits come back after a crash: they are refused like the
// work file under every name, also while the journal is not yet made.
TEST(Blocks, NeverOntoTheWorkCopysRecordOrJournal) {
    struct Case {
        std::string dest;
        bool edit_first;  // an edit makes the journal
    } cases[] = {
        {".qv1.tmp.record", false},
        {".QV1.TMP.RECORD", false},
        {"rec.lnk", false},
        {"rec.hard", false},
        {"ABSOLUTE", false},
        {".qv1.tmp.journal", false},
        {"./.qv1.tmp.journal", false},
        {"jnl.lnk", false},
        {".qv1.tmp.journal", true},
        {"jnl.hard", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest + (c.edit_first ? " after an edit" : ""));
        BlockRun b("0123456789", 2, 5, "", 'w');
        const auto dir = b.s.dir.path();
        std::string record_before;
        // The links are made once what they name is there.
        auto marks = b.s.con.on_wait;
        b.s.con.on_wait = [&, marks] {
            marks();
            if (!b.s.dir.exists("rec.hard") && b.s.dir.exists(".qv1.tmp.record")) {
                ::link((dir / ".qv1.tmp.record").c_str(), (dir / "rec.hard").c_str());
                ::symlink(".qv1.tmp.record", (dir / "rec.lnk").c_str());
                ::symlink(".qv1.tmp.journal", (dir / "jnl.lnk").c_str());
            }
            if (!b.s.dir.exists("jnl.hard") && b.s.dir.exists(".qv1.tmp.journal")) {
                ::link((dir / ".qv1.tmp.journal").c_str(), (dir / "jnl.hard").c_str());
            }
        };
        if (c.edit_first)
            b.s.con.key(ext_key(scan::Ins), kAfterWait).key(plain_key('Z'), kAfterWait);
        std::string dest = c.dest == "ABSOLUTE" ? (dir / ".qv1.tmp.record").string() : c.dest;
        b.write(dest).answer('o');
        b.run();
        EXPECT_TRUE(b.showed(" ERROR : Destination file = Work file"));
        EXPECT_TRUE(b.beeped());
        EXPECT_NE(b.s.dir.read(".qv1.tmp.record").find("\nstate "), std::string::npos)
            << b.s.dir.read(".qv1.tmp.record");
        EXPECT_EQ(b.s.dir.exists(".qv1.tmp.journal"), c.edit_first);
        if (c.edit_first) {
            EXPECT_NE(b.s.dir.read(".qv1.tmp.journal"), "1234");
            EXPECT_EQ(b.s.dir.read("qv1.tmp"), "Z123456789");
        }
    }
}

// A destination protected against writing is neither replaced nor
// appended to, through a symlink neither, and by root neither (for root:
// a file without any write bit). As another user:
// tests/fault/test_protected_files.sh.
TEST(Blocks, ProtectedDestinationsAreRefused) {
    struct Case {
        std::string dest;  // o.l is a symlink to o.b
        mode_t mode;
        char answer;
        std::string message;  // "" when the block is written
    } cases[] = {
        {"o.b", 0444, 'o',
         " ERROR : block not written to O.B: Permission denied; the file is unchanged"},
        {"o.b", 0444, 'a',
         " ERROR : block not appended to O.B: Permission denied; the file is unchanged"},
        {"o.l", 0400, 'a',
         " ERROR : block not appended to O.L: Permission denied; the file is unchanged"},
        {"o.b", 0200, 'a', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest + " " + c.answer);
        BlockRun b("0123456789", 2, 5);
        b.s.dir.write("o.b", "old");
        ASSERT_EQ(::chmod((b.s.dir.path() / "o.b").c_str(), c.mode), 0);
        ASSERT_EQ(::symlink("o.b", (b.s.dir.path() / "o.l").c_str()), 0);
        b.write(c.dest).answer(c.answer);
        b.run();
        if (c.message.empty()) {
            EXPECT_EQ(b.s.dir.read("o.b"), "old1234");
            continue;
        }
        EXPECT_TRUE(b.showed(c.message));
        EXPECT_TRUE(b.beeped());
        EXPECT_EQ(b.s.dir.read("o.b"), "old");
        struct stat st {};
        ASSERT_EQ(::stat((b.s.dir.path() / "o.b").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

TEST(Blocks, DestinationsThatCannotBeWritten) {
    struct Case {
        std::string dest;
        std::string message;
    } cases[] = {
        {"adir", " ERROR : block not written to ADIR: it is a directory"},
        {"nodir/x.bin", " ERROR : block not written to NODIR/X.BIN: no such directory"},
    };
    for (const auto& c : cases) {
        BlockRun b("0123456789", 2, 5);
        ::mkdir((b.s.dir.path() / "adir").c_str(), 0755);
        b.write(c.dest);
        b.run();
        EXPECT_TRUE(b.showed(c.message)) << c.dest;
        EXPECT_EQ(b.colours_of(c.message), "4747");
        EXPECT_TRUE(b.beeped());
        EXPECT_TRUE(std::filesystem::is_directory(b.s.dir.path() / "adir"));
    }
}

// A write that fails half-way (here: past the process's file size limit)
// is reported, and the old destination is as it was: replaced only at the
// end with overtype, cut back with append.
TEST(Blocks, AFailedWriteLeavesTheOldFile) {
    struct Case {
        char answer;
        std::string message;
    } cases[] = {
        {'o', " ERROR : block not written to OUT.BIN: File too large; the file is unchanged"},
        {'a', " ERROR : block not appended to OUT.BIN: File too large; the file is unchanged"},
    };
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        BlockRun b(counting(100000), 1, 100000);
        b.s.dir.write("out.bin", "old contents");
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 50000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        b.write("out.bin").answer(c.answer);
        b.run();
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_TRUE(b.showed(c.message)) << c.answer;
        EXPECT_TRUE(b.beeped());
        EXPECT_EQ(b.s.dir.read("out.bin"), "old contents") << c.answer;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b.s.dir.path()),
                                std::filesystem::directory_iterator()),
                  2);  // f.bin and out.bin, no temporary file left
    }
    std::signal(SIGXFSZ, old_handler);
}

TEST(Blocks, F3OrNothingAtTheDestinationPrompt) {
    BlockRun b("0123456789", 2, 5);
    b.s.con.key(kAltW, kAfterWait).text("new.bin").key(kF3);
    b.s.con.key(kAltW, kAfterWait).key(plain_key('\r'));  // empty default, empty answer
    b.run();
    EXPECT_FALSE(b.s.dir.exists("new.bin"));
    EXPECT_EQ(b.s.st().block_dest, "");
    EXPECT_FALSE(b.beeped());
}

}  // namespace
}  // namespace qv::test
