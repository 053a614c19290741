// Scenario tests of the file names the prompts take: a default accepted
// unchanged is the file it was offered for, an edited answer is looked up as
// typed.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr Key kEnter = plain_key(13), kEsc = plain_key(27), kBs = plain_key(8),
              kRight = ext_key(scan::Right), kAltL = ext_key(scan::AltL),
              kAltI = ext_key(scan::AltI), kAltW = ext_key(scan::AltW);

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

}  // namespace
}  // namespace qv::test
