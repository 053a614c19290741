// Scenario tests of the file names the prompts take: a default accepted
// unchanged is the file it was offered for, an edited answer is looked up as
// typed, and blanks around a typed name are not part of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr Key kEnter = plain_key(13), kEsc = plain_key(27), kBs = plain_key(8),
              kRight = ext_key(scan::Right), kAltL = ext_key(scan::AltL),
              kAltI = ext_key(scan::AltI), kAltW = ext_key(scan::AltW), kF2 = ext_key(scan::F2);

// Every screen seen while the program waited for a key.
struct Screens {
    std::vector<std::string> seen;
    explicit Screens(ScriptedConsole& con) {
        con.on_wait = [this, &con] { seen.push_back(con.screen().to_text()); };
    }
    bool any(const std::string& text) const {
        for (const auto& s : seen) {
            if (s.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// Names on disk (UTF-8, or bytes that are no UTF-8) whose upper-cased
// screen form, looked up again, finds another file or none.
const std::string kAUml = "\xC3\xA4.bin";        // ä.bin
const std::string kEAcute = "\xC3\xA9.bin";      // é.bin
const std::string kNotUtf8 = "bad\xFF\xFE.bin";  // shown as BAD??.BIN

// Alt+L offers the open file's name: Enter opens that same file again,
// wherever it was found and whatever its upper-cased name would find.
TEST(NameDefaults, AltLOffersTheOpenFileItself) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
        std::string tail;  // "" picks through the chooser's mask "sub/*.*"
        std::string path;  // the file opened both times
    } cases[] = {
        {"picked in another directory",
         {{"a.bin", "decoy"}, {"sub/a.bin", "SUB-a.bin"}, {"sub/b.bin", "b"}},
         "",
         "sub/a.bin"},
        {"case twin", {{"A.TXT", "UPPER!!"}, {"a.txt", "lower"}}, "a.txt", "a.txt"},
        {"a with umlaut", {{kAUml, "umlaut"}}, kAUml, kAUml},
        {"e with acute", {{kEAcute, "acute"}}, kEAcute, kEAcute},
        {"no UTF-8", {{kNotUtf8, "raw bytes"}}, kNotUtf8, kNotUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        fs::create_directory(s.dir.path() / "sub");
        for (const auto& [name, bytes] : c.files) s.dir.write(name, bytes);
        Screens screens(s.con);
        if (c.tail.empty()) s.con.key(kEsc).text("sub/*.*\r").key(kEnter);
        s.con.key(plain_key('r'), 100);
        s.con.key(kAltL, kAfterWait).key(kEnter, 100).key(plain_key('r'), 100);
        s.run(c.tail);
        ASSERT_TRUE(s.exhausted);
        EXPECT_FALSE(screens.any("is not existing"));
        EXPECT_EQ(s.st().source_path, c.path);
        EXPECT_EQ(s.st().file_len, static_cast<int64_t>(s.dir.read(c.path).size()));
    }
}

// An edited answer is looked up as typed, even when it reads like the
// default again; a name typed in another case finds its one match.
TEST(NameDefaults, AnEditedAnswerIsLookedUpAsTyped) {
    struct Case {
        const char* what;
        std::vector<Key> keys;  // at the prompt offering "A.TXT" for a.txt
        std::string path;
    } cases[] = {
        {"default typed again",
         {plain_key('A'), plain_key('.'), plain_key('T'), plain_key('X'), plain_key('T'), kEnter},
         "A.TXT"},
        {"last letter deleted and typed again",
         {kRight, kRight, kRight, kRight, kRight, kBs, plain_key('T'), kEnter},
         "A.TXT"},
        {"another name",
         {plain_key('b'), plain_key('.'), plain_key('t'), plain_key('x'), plain_key('t'), kEnter},
         "B.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.dir.write("a.txt", "lower");
        s.dir.write("A.TXT", "UPPER!!");
        s.dir.write("B.txt", "bee");
        s.con.key(plain_key('r'), 100).key(kAltL, kAfterWait);
        for (Key k : c.keys) s.con.key(k, 100);
        s.con.key(plain_key('r'), 100);
        s.run("a.txt");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().source_path, c.path);
        EXPECT_EQ(s.st().file_len, static_cast<int64_t>(s.dir.read(c.path).size()));
    }
}

// The conversion file of Alt+I 5: Enter at the default loads the file
// loaded last time, not its upper-cased twin nor nothing.
TEST(NameDefaults, TheConversionFileOfferedIsTheOneLoaded) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string typed;        // code page 437, as typed the first time
        std::vector<Key> second;  // keys at the second prompt
        std::string table;        // the table loaded in the end
    } cases[] = {
        {"case twin",
         {{"twin.tbl", "lower"}, {"TWIN.TBL", "UPPER"}},
         "twin.tbl",
         {kEnter},
         "lower"},
        {"case twin, edited",
         {{"twin.tbl", "lower"}, {"TWIN.TBL", "UPPER"}},
         "twin.tbl",
         {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kBs, plain_key('L'),
          kEnter},
         "UPPER"},
        {"e with acute", {{"\xC3\xA9.tbl", "acute"}}, "\x82.tbl", {kEnter}, "acute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.dir.write("f.bin", "\x01\x02");
        for (const auto& [name, bytes] : c.files) s.dir.write(name, bytes);
        Screens screens(s.con);
        s.con.key(plain_key('r'), 100);
        s.con.key(kAltI, kAfterWait).key(plain_key('5'), 100).text(c.typed, 100).key(kEnter, 100);
        s.con.key(kAltI, kAfterWait).key(plain_key('1'), 100);
        s.con.key(kAltI, kAfterWait).key(plain_key('5'), 100);
        for (Key k : c.second) s.con.key(k, 100);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_FALSE(screens.any("cannot load"));
        EXPECT_EQ(s.st().filter_current, c.table);
    }
}

// Alt+W offers the last destination: Enter (and "a") appends to the file
// written last time, never to its upper-cased twin or a new file of the
// upper-cased name.
TEST(NameDefaults, TheBlockDestinationOfferedIsTheOneWritten) {
    struct Case {
        const char* what;
        std::string typed;  // code page 437
        std::string dest;   // the file on disk it names
        std::string twin;   // a file beside it that must stay as it is ("" none)
        std::string other;  // a name that must not be made ("" none)
    } cases[] = {
        {"case twin", "out.bin", "out.bin", "OUT.BIN", ""},
        {"e with acute", "\x82.out", "\xC3\xA9.out", "", "\xC3\x89.OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.dir.write("f.bin", "0123456789");
        s.dir.write(c.dest, "old");
        if (!c.twin.empty()) s.dir.write(c.twin, "UPPER");
        s.con.key(plain_key('r'), 100);
        s.con.on_wait = [&s, first = true]() mutable {
            if (!first) return;
            first = false;
            s.st().block_beg = 1;
            s.st().block_end = 4;
        };
        s.con.key(kAltW, kAfterWait).text(c.typed + "\r", 100).key(plain_key('o'), 100);
        s.con.key(kAltW, kAfterWait).key(kEnter, 100).key(plain_key('a'), 100);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.dir.read(c.dest), "01230123");
        if (!c.twin.empty()) {
            EXPECT_EQ(s.dir.read(c.twin), "UPPER");
        }
        if (!c.other.empty()) {
            EXPECT_FALSE(s.dir.exists(c.other));
        }
    }
}

// Blanks before and after a typed name are not part of it, at every prompt
// that takes a name, and on the command line: no file named with blanks is
// made, and "DATA.BIN " finds data.bin.
TEST(TypedNames, BlanksAroundANameAreNotPartOfIt) {
    enum class Where { alt_w, alt_l, alt_i5, tail, f2, chooser };
    struct Case {
        const char* what;
        Where where;
        std::string typed;
        std::string file;   // the file it must mean; "" none
        std::string shown;  // the name kept for the screen and the next default
    } cases[] = {
        {"Alt+W leading blank", Where::alt_w, " lead.bin", "lead.bin", "LEAD.BIN"},
        {"Alt+W trailing blank", Where::alt_w, "trail.bin ", "trail.bin", "TRAIL.BIN"},
        {"Alt+W other case, trailing blank", Where::alt_w, "DATA.BIN ", "data.bin", "DATA.BIN"},
        {"Alt+W a single blank", Where::alt_w, " ", "", ""},
        // Alt+L shows the name as typed, the command tail upper-cased.
        {"Alt+L other case, trailing blank", Where::alt_l, "DATA.BIN ", "data.bin", "DATA.BIN"},
        {"Alt+L leading blanks", Where::alt_l, "  data.bin", "data.bin", "data.bin"},
        {"Alt+I 5 blanks around", Where::alt_i5, " DATA.BIN ", "data.bin", "DATA.BIN"},
        {"command tail, trailing blank", Where::tail, "DATA.BIN ", "data.bin", "DATA.BIN"},
        {"F2 mask, trailing blank", Where::f2, "*.BIN ", "data.bin", ""},
        {"chooser mask, blanks around", Where::chooser, " *.BIN ", "data.bin", "*.BIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.dir.write("f.bin", "0123456789");
        s.dir.write("data.bin", "DATA");
        Screens screens(s.con);
        std::string tail = "f.bin";
        switch (c.where) {
            case Where::alt_w:
                s.con.key(plain_key('r'), 100);
                s.con.on_wait = [&s, first = true]() mutable {
                    if (!first) return;
                    first = false;
                    s.st().block_beg = 1;
                    s.st().block_end = 3;
                };
                s.con.key(kAltW, kAfterWait).text(c.typed + "\r", 100).key(plain_key('o'), 100);
                break;
            case Where::alt_l:
                s.con.key(plain_key('r'), 100);
                s.con.key(kAltL, kAfterWait).text(c.typed + "\r", 100).key(plain_key('r'), 100);
                break;
            case Where::alt_i5:
                s.con.key(plain_key('r'), 100);
                s.con.key(kAltI, kAfterWait).key(plain_key('5'), 100).text(c.typed + "\r", 100);
                break;
            case Where::tail:
                tail = c.typed;
                s.con.key(plain_key('r'), 100);
                break;
            case Where::f2:
                s.con.key(plain_key('r'), 100);
                s.con.key(kF2, kAfterWait).text(c.typed + "\r", 100);
                break;
            case Where::chooser:
                tail = "";
                s.con.key(kEsc).text(c.typed + "\r");
                break;
        }
        s.run(tail);
        ASSERT_TRUE(s.exhausted);
        // Nothing named with a blank was made.
        for (const auto& e : fs::directory_iterator(s.dir.path())) {
            EXPECT_EQ(e.path().filename().string().find(' '), std::string::npos)
                << e.path().filename();
        }
        EXPECT_FALSE(s.dir.exists("DATA.BIN"));
        switch (c.where) {
            case Where::alt_w:
                if (!c.file.empty()) {
                    EXPECT_EQ(s.dir.read(c.file), "012");
                }
                EXPECT_EQ(s.st().block_dest, c.shown);
                break;
            case Where::alt_l:
            case Where::tail:
                EXPECT_EQ(s.st().source_path, c.file);
                EXPECT_EQ(s.st().source_name, c.shown);
                break;
            case Where::alt_i5:
                EXPECT_EQ(s.st().filter_current, "DATA");
                EXPECT_EQ(s.st().conversion_file_name, c.shown);
                break;
            case Where::f2:
                EXPECT_TRUE(screens.any("data    .bin"));
                break;
            case Where::chooser:
                EXPECT_TRUE(screens.any("\xB3 data.bin "));
                EXPECT_EQ(s.st().dir_mask, c.shown);
                break;
        }
    }
}

// A blank answer at Alt+L names no file: the file chooser, without asking
// about a file of no name.
TEST(TypedNames, ABlankAnswerAtAltLShowsTheChooser) {
    Scenario s;
    s.dir.write("f.bin", "0123456789");
    Screens screens(s.con);
    s.con.key(plain_key('r'), 100).key(kAltL, kAfterWait).text(" \r", 100);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(screens.any("Please chose an Input File"));
    EXPECT_FALSE(screens.any("WORK FILE:  "));
    EXPECT_FALSE(screens.any("is not existing"));
}

}  // namespace
}  // namespace qv::test
