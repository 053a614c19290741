// Scenario tests of choosing a file: the chooser at start-up, a mask on the
// command line, the directory display (also on F2), and the retries.
#include <gtest/gtest.h>

#include <regex>

#include "core/text.h"
#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr Key kF2 = ext_key(scan::F2), kF3 = ext_key(scan::F3), kDown = ext_key(scan::Down),
              kEnter = plain_key(13), kEsc = plain_key(27);
constexpr const char* kTitle1 = "                   Quorvalen Editor  by Brelloquin";
constexpr const char* kTitle2 =
    "         Please chose an Input File with the up/down keys and hit ENTER";
constexpr const char* kTitle3 =
    "    Press ESC for new directory+wildcard,    press  F3 to exit program";
constexpr const char* kDirPrompt = "directory? (back with SPACE, Enter) ";
constexpr const char* kStartPrompt = "Enter new directory with new wildcard? (F3=exit programm) ";

// The screens at each wait for a key, in order.
struct Screens {
    std::vector<TextScreen> seen;
    explicit Screens(ScriptedConsole& con) {
        con.on_wait = [this, &con] { seen.push_back(con.screen()); };
    }
    // The first screen showing text, or nullptr.
    const TextScreen* with(const std::string& text) const {
        for (const auto& s : seen) {
            if (s.to_text().find(text) != std::string::npos) return &s;
        }
        return nullptr;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& s : seen) n += s.to_text().find(text) != std::string::npos;
        return n;
    }
};

std::string trimmed(const TextScreen& scr, int row) {
    std::string s = scr.row_text(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(FileChoice, EmptyTailShowsTheChooserWithItsTitlesAndCues) {
    Scenario s;
    s.dir.write("b.bin", "bbbb");
    s.dir.write("a.bin", "aa");
    Screens screens(s.con);
    s.con.key(kDown).key(kEnter).key(plain_key('r')).key(kF3, kAfterWait);
    s.run("");
    EXPECT_EQ(s.status, 0);
    const TextScreen& c = screens.seen.at(0);
    EXPECT_EQ(trimmed(c, 1), kTitle1);
    EXPECT_EQ(trimmed(c, 2), kTitle2);
    EXPECT_EQ(trimmed(c, 3), kTitle3);
    // Names of 5 cells: the frame from column 36 to 45, lines of 8 cells.
    EXPECT_EQ(trimmed(c, 6), std::string(35, ' ') + "\xB3 a.bin  \xB3");
    EXPECT_EQ(s.st().source_name, "B.BIN");
    EXPECT_EQ(s.st().source_path, "b.bin");
    EXPECT_EQ(s.st().file_len, 4);
    // Two snapshots around the chooser: "FWEEP" twice before it, "FWOP"
    // twice after it.
    std::vector<double> hz;
    for (const auto& t : s.con.tones()) hz.push_back(t.hz);
    const std::vector<double> fweep = {500, 700, 900, 1100, 1300, 1500},
                              fwop = {1500, 1100, 700, 300};
    std::vector<double> want;
    for (const auto* cue : {&fweep, &fweep, &fwop, &fwop})
        want.insert(want.end(), cue->begin(), cue->end());
    ASSERT_GE(hz.size(), want.size());
    EXPECT_EQ(std::vector<double>(hz.begin(), hz.begin() + static_cast<long>(want.size())), want);
}

TEST(FileChoice, TheChosenNameIsOpenedWhereItWasListedAsTheDirectoryHoldsIt) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
        std::string mask;   // typed at the directory question ("" keeps "*.*")
        int downs;          // to the name
        std::string path;   // opened
        std::string bytes;  // its contents
    } cases[] = {
        // Another directory: its file, not the one of that name here.
        {{{"inner.bin", "here"}, {"sub/inner.bin", "SUB!"}}, "sub/*.*", 0, "sub/inner.bin", "SUB!"},
        {{{"inner.bin", "here"}, {"sub/inner.bin", "SUB!"}}, "SUB/", 0, "sub/inner.bin", "SUB!"},
        // Names that differ only in case: each opens itself.
        {{{"ab.bin", "lower"}, {"AB.bin", "UPPER"}}, "", 0, "AB.bin", "UPPER"},
        {{{"ab.bin", "lower"}, {"AB.bin", "UPPER"}}, "", 1, "ab.bin", "lower"},
        // A name holding "*" or "?" is a name, not a mask.
        {{{"a*b.txt", "star"}, {"aXb.txt", "x"}}, "", 0, "a*b.txt", "star"},
        {{{"what?.txt", "question"}, {"whatX.txt", "x"}}, "", 0, "what?.txt", "question"},
    };
    for (const Case& c : cases) {
        Scenario s;
        fs::create_directory(s.dir.path() / "sub");
        for (const auto& [name, bytes] : c.files) s.dir.write(name, bytes);
        if (!c.mask.empty()) s.con.key(kEsc).text(c.mask).key(kEnter);
        for (int i = 0; i < c.downs; ++i) s.con.key(kDown);
        s.con.key(kEnter).key(plain_key('r'));
        s.run("");
        ASSERT_TRUE(s.exhausted) << c.path;
        EXPECT_EQ(s.st().source_path, c.path);
        EXPECT_EQ(s.st().file_len, static_cast<int64_t>(c.bytes.size())) << c.path;
        EXPECT_EQ(s.row(4).substr(0, c.bytes.size()), c.bytes) << c.path;
    }
}

TEST(FileChoice, AFileChosenFromAnotherDirectoryIsSavedThere) {
    Scenario s;
    fs::create_directory(s.dir.path() / "sub");
    s.dir.write("inner.bin", "here");
    s.dir.write("sub/inner.bin", "abcd");
    s.con.key(kEsc).text("sub/").key(kEnter).key(kEnter);
    s.con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).key(plain_key('Z'), kAfterWait);
    s.con.key(kF3, kAfterWait).key(kEnter);
    s.run("");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("sub/inner.bin"), "Zbcd");
    EXPECT_EQ(s.dir.read("inner.bin"), "here");
}

TEST(FileChoice, ACommandTailMaskListsTheDirectoryThenAsksForTheChooserMask) {
    Scenario s;
    s.dir.write("one.txt", "1");
    s.dir.write("two.txt", "22");
    s.dir.write("other.bin", "3");
    Screens screens(s.con);
    s.con.key(kEnter);                      // the listing for the tail's mask
    s.con.key(plain_key(' ')).key(kEnter);  // back
    s.con.key(kEnter);                      // the directory question keeps the mask
    s.con.key(kDown).key(kEnter).key(plain_key('r'));
    s.run("*.txt");
    ASSERT_TRUE(s.exhausted);
    const TextScreen* ask = screens.with(kDirPrompt);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(trimmed(*ask, 24), std::string(kDirPrompt) + "*.txt");
    const TextScreen* listing = screens.with("Bytes free");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(trimmed(*listing, 2), "one     .txt      two     .txt");
    const TextScreen* again = screens.with(kStartPrompt);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(trimmed(*again, 23), "    " + std::string(kStartPrompt) + "*.txt");
    EXPECT_EQ(s.st().source_path, "two.txt");
}

TEST(FileChoice, ACommandTailNamingAFileWithAWildcardOpensIt) {
    Scenario s;
    s.dir.write("a*b.txt", "star");
    s.dir.write("axb.txt", "x");
    Screens screens(s.con);
    s.con.key(plain_key('r'));
    s.run("a*b.txt");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(screens.with(kDirPrompt), nullptr);
    EXPECT_EQ(s.st().source_path, "a*b.txt");
    EXPECT_EQ(s.st().file_len, 4);
}

TEST(FileChoice, ACommandTailNameIsShownInItsCharacters) {
    Scenario s;
    s.dir.write("caf\xC3\xA9.txt", "x");
    Screens screens(s.con);
    s.con.key(plain_key('r'));
    s.run("caf\xC3\xA9.txt");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().source_path, "caf\xC3\xA9.txt");
    EXPECT_EQ(s.st().source_name, "CAF\x90.TXT");
    EXPECT_NE(screens.with(" WORK FILE: CAF\x90.TXT"), nullptr);
}

TEST(FileChoice, F3EndsTheProgramWhereverTheFileIsChosen) {
    struct Case {
        const char* tail;
        std::vector<Key> keys;
        int status;
        const char* message;
    } cases[] = {
        {"", {kF3}, 0, ""},                       // in the chooser
        {"", {kDown, kEsc, kF3}, 1, "error 11"},  // at the directory question
        {"*.x", {kF3}, 1, "error 11"},            // at the listing's prompt
        {"*.x", {kEnter, kF3}, 1, "error 11"},    // after a listing
    };
    for (const Case& c : cases) {
        Scenario s;
        s.dir.write("a.bin", "a");
        s.dir.write("b.bin", "b");
        for (Key k : c.keys) s.con.key(k);
        s.run(c.tail);
        EXPECT_EQ(s.status, c.status) << c.tail;
        EXPECT_EQ(s.st().exit_message.substr(0, std::string(c.message).size()), c.message)
            << c.tail;
        if (c.status == 0) {
            EXPECT_EQ(s.screen_text(), TextScreen().to_text());
        }
    }
}

TEST(FileChoice, AMaskThatMatchesNothingAsksAgain) {
    // At start-up: the listing is empty but for its free space, and asks
    // again; the chooser for such a mask is empty and ESC asks again.
    Scenario s;
    s.dir.write("a.bin", "a");
    Screens screens(s.con);
    s.con.key(kEnter).key(plain_key(' ')).key(kEnter);  // empty listing, back
    s.con.key(kEnter).key(kEsc);                        // empty chooser, ESC
    s.con.text("*.*").key(kEnter).key(kEnter).key(plain_key('r'));
    s.run("*.none");
    ASSERT_TRUE(s.exhausted);
    const TextScreen* listing = screens.with("Bytes free");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(trimmed(*listing, 2), "");
    EXPECT_TRUE(std::regex_match(trimmed(*listing, 3), std::regex(" [0-9]+ Bytes free")))
        << trimmed(*listing, 3);
    EXPECT_TRUE(screens.with("\xD4\xCD\xCD\xCD\xCD\xBE"));
    EXPECT_EQ(s.st().source_path, "a.bin");
}

TEST(DirectoryDisplay, F2ListsMasksUntilABlankAnswer) {
    Scenario s;
    fs::create_directory(s.dir.path() / "sub");
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "longer_name.txt"})
        s.dir.write(n, "x");
    open_file(s, std::string(40, 'f'));
    // The screen at the first wait after each Enter that lists.
    std::vector<size_t> marks;
    s.con.key(kF2, kAfterWait).key(kEnter);  // "*.*"
    marks.push_back(s.con.keys_left());
    s.con.text("*.txt").key(kEnter);  // another mask
    marks.push_back(s.con.keys_left());
    s.con.key(plain_key(27)).key(kEnter);  // an empty answer: the default again
    marks.push_back(s.con.keys_left());
    s.con.text("*.none").key(kEnter);  // no match
    marks.push_back(s.con.keys_left());
    s.con.key(plain_key(' ')).key(kEnter);  // back to the editor
    const size_t total = s.con.keys_left();
    std::vector<TextScreen> listings;
    s.con.on_wait = [&] {
        if (listings.size() < marks.size() && s.con.keys_left() == total - marks[listings.size()]) {
            listings.push_back(s.con.screen());
        }
    };
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    ASSERT_EQ(listings.size(), 4u);
    const TextScreen& all = listings[0];
    EXPECT_EQ(trimmed(all, 1), "");
    EXPECT_EQ(trimmed(all, 2),
              ".           <DIR> ..          <DIR> a       .txt      b       .txt");
    // A name too long for one cell takes two, on a new line when it must.
    EXPECT_EQ(trimmed(all, 3), "c       .txt      d       .txt      f       .bin");
    EXPECT_EQ(trimmed(all, 4), "longer_name.txt" + std::string(21, ' ') + "sub         <DIR>");
    EXPECT_TRUE(std::regex_match(trimmed(all, 5), std::regex(" [0-9]+ Bytes free")))
        << trimmed(all, 5);
    EXPECT_EQ(trimmed(all, 24), std::string(kDirPrompt) + "*.*");
    const TextScreen& txt = listings[1];
    EXPECT_EQ(trimmed(txt, 2),
              "a       .txt      b       .txt      c       .txt      d       .txt");
    EXPECT_EQ(trimmed(txt, 3), "longer_name.txt");
    EXPECT_EQ(trimmed(txt, 24), std::string(kDirPrompt) + "*.txt");
    for (int row : {2, 3, 24}) EXPECT_EQ(listings[2].row_text(row), txt.row_text(row));
    EXPECT_EQ(trimmed(listings[3], 2), "");
    EXPECT_TRUE(std::regex_match(trimmed(listings[3], 3), std::regex(" [0-9]+ Bytes free")));
    EXPECT_EQ(trimmed(listings[3], 24), std::string(kDirPrompt) + "*.none");
    // Back in the editor: the view again, the help line with the next pass.
    EXPECT_EQ(s.row(2).substr(0, 4), "Rec=");
    EXPECT_EQ(s.row(4).substr(0, 4), "ffff");
}

TEST(DirectoryDisplay, F3AtItsPromptReturnsToTheView) {
    Scenario s;
    open_file(s, std::string(40, 'f'));
    s.con.key(kF2, kAfterWait).key(kEnter).key(kF3).key(ext_key(scan::Right), kAfterWait);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.row(2).substr(0, 18), "Rec=      1 Col=  ");
    EXPECT_EQ(s.st().cur_col, 2);
    EXPECT_EQ(s.row(4).substr(0, 4), "ffff");
}

TEST(DirectoryDisplay, NamesReachTheScreenThroughTheCodePage) {
    Scenario s;
    open_file(s, std::string(40, 'f'));
    s.dir.write("caf\xC3\xA9.txt", "x");
    s.dir.write("\xE6\x97\xA5.txt", "x");
    s.dir.write("bell\x07\x1B[2J.txt", "x");
    Screens screens(s.con);
    s.con.key(kF2, kAfterWait).text("*.txt").key(kEnter);
    s.run("f.bin");
    const TextScreen* l = screens.with("Bytes free");
    ASSERT_NE(l, nullptr);
    // Sorted by their bytes; a name too long for its cell takes two.
    EXPECT_EQ(trimmed(*l, 2),
              "bell\x07\x1B[2J.txt" + std::string(23, ' ') + "caf\x82    .txt      ?       .txt");
}

TEST(StartUpRetry, TheBannerStartsOnACleanScreenAfterEveryRetry) {
    // The screen at the read/write question, for a first open and after
    // each way back to the file choice.
    auto question_screen = [](const std::string& tail, const std::vector<Key>& keys) {
        Scenario s;
        s.dir.write("a.bin", "aaaa");
        Screens screens(s.con);
        for (Key k : keys) s.con.key(k);
        s.run(tail);
        const TextScreen* q = screens.with(" WORK FILE: A.BIN");
        return q ? q->to_text() : std::string("no question");
    };
    const std::string first = question_screen("a.bin", {});
    EXPECT_EQ(first.substr(0, 48), "                     ***************************");
    // After " is not existing", then the chooser.
    EXPECT_EQ(question_screen("gone.bin", {plain_key('r'), plain_key(' '), kEnter}), first);
    // After the directory question.
    EXPECT_EQ(question_screen("", {kEsc, kEnter, kEnter}), first);
    // After the message, the chooser left with ESC and a name typed at the
    // directory question (its one file chosen).
    std::vector<Key> typed = {plain_key('r'), plain_key(' '), kEsc};
    for (char ch : std::string("a.bin")) typed.push_back(plain_key(ch));
    typed.insert(typed.end(), {kEnter, kEnter});
    EXPECT_EQ(question_screen("gone.bin", typed), first);
    // After a listing and both prompts.
    EXPECT_EQ(question_screen("*.bin", {kEnter, plain_key(' '), kEnter, kEnter, kEnter}), first);
}

TEST(StartUpRetry, AMissingDirectoryInTheNameIsError76) {
    struct Case {
        const char* tail;
        char answer;
        int status;
        const char* message;
    } cases[] = {
        {"nodir/x.bin", 'r', 1, "error 76"},
        {"nodir/x.bin", 'w', 1, "error 76"},
        {"a.bin/x.bin", 'r', 1, "error 76"},  // a file where a directory should be
        {"sub/x.bin", 'r', -1, ""},           // the directory is there: not existing
    };
    for (const Case& c : cases) {
        Scenario s;
        s.dir.write("a.bin", "a");
        fs::create_directory(s.dir.path() / "sub");
        Screens screens(s.con);
        s.con.key(plain_key(c.answer)).key(plain_key(' '));
        s.run(c.tail);
        EXPECT_EQ(s.status, c.status) << c.tail;
        EXPECT_EQ(s.st().exit_message.substr(0, std::string(c.message).size()), c.message)
            << c.tail;
        EXPECT_FALSE(s.dir.exists("qv1.tmp")) << c.tail;
        if (c.status < 0) {
            EXPECT_NE(screens.with(" is not existing"), nullptr);
        }
    }
}

TEST(StartUpRetry, InTheEditorAMissingDirectoryIsANameNotExisting) {
    Scenario s;
    open_file(s, std::string(40, 'f'));
    Screens screens(s.con);
    s.con.key(ext_key(scan::AltL), kAfterWait).key(kEsc).text("nodir/x.bin").key(kEnter);
    s.con.key(plain_key('r')).key(plain_key(' '));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_NE(screens.with(" sorry, but file nodir/x.bin is not existing"), nullptr);
    // The file chooser follows.
    EXPECT_NE(screens.with(kTitle1), nullptr);
}

// A console that keeps the screen as it was when the fatal error tune began.
struct TuneWatch : ScriptedConsole {
    std::string at_tune;
    void tone(double hz, double ms) override {
        if (hz == 220 && at_tune.empty()) at_tune = screen().to_text();
        ScriptedConsole::tone(hz, ms);
    }
};

TEST(ChooserPolicy, AFailureWhileTheChooserIsShownGivesTheFatalErrorScreen) {
    for (bool esc : {true, false}) {
        TempDir dir;
        dir.write("a.bin", "a");
        TuneWatch con;
        int choosers = 0;
        con.on_wait = [&] {
            if (con.screen().row_text(1).find("Quorvalen Editor") == std::string::npos) return;
            // The first chooser meets a full disk.
            if (++choosers == 1) throw Failure(code::disk_full, "injected");
        };
        if (esc)
            con.key(kEsc);
        else
            con.key(kF3, 2000);  // after the tune: the restart's chooser takes it
        Program program(con, "");
        const int status = program.run();
        // The frame on rows 14 to 16 with the text, then A 220 Hz, A 110 Hz.
        ASSERT_FALSE(con.at_tune.empty());
        auto row = [&](int r) { return con.at_tune.substr(static_cast<size_t>(r - 1) * 81, 80); };
        EXPECT_EQ(row(14).substr(19, 41), "\xD5" + std::string(39, '\xCD') + "\xB8");
        EXPECT_EQ(row(15).substr(19, 41),
                  "\xB3" + std::string(13, ' ') + "DISK IS FULL" + std::string(14, ' ') + "\xB3");
        EXPECT_EQ(row(1).substr(0, std::string(kTitle1).size()), kTitle1);  // over the chooser
        std::vector<double> tune, after;
        for (const auto& t : con.tones()) {
            if (t.hz == 220 || t.hz == 110)
                tune.push_back(t.hz);
            else if (!tune.empty() && t.hz != 0)
                after.push_back(t.hz);
        }
        EXPECT_EQ(tune, (std::vector<double>{220, 110}));
        if (esc) {
            // ESC typed meanwhile ends the program: no chooser again.
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(after.empty());
        } else {
            // Otherwise the program starts again, at the chooser (its cue
            // sounds again); F3 there ends it.
            EXPECT_EQ(status, 0);
            EXPECT_EQ(choosers, 2);
            ASSERT_GE(after.size(), 6u);
            EXPECT_EQ(after[0], 500);
        }
    }
}

}  // namespace
}  // namespace qv::test
