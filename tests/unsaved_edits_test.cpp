// Scenario tests of edits that were not saved: a session that ends without
// a save leaves them in qv1.tmp and the next write open offers them back;
// a source changed on disk is not replaced without asking; a work copy
// changed from outside is never saved; a work copy without edits is removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "chooser/names.h"
#include "platform/cp437.h"
#include "scenario.h"
#include "workfile/recovery.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr Key kF3 = ext_key(scan::F3);
constexpr Key kF9 = ext_key(scan::F9);
constexpr Key kEnter = plain_key(13);
constexpr Key kAltZ = ext_key(scan::AltZ);
const std::string kSource = "0123456789abcdefGHIJKLMNOPQRSTUV";

// Sessions one after another in one directory, each a fresh program on a
// fresh console. A session whose script runs out is left as a kill leaves
// it: none of the program's own ending runs, its files are only closed.
struct Sessions {
    TempDir dir;
    std::unique_ptr<ScriptedConsole> con;
    std::unique_ptr<Program> program;
    int status = -1;
    bool exhausted = false;
    std::vector<std::string> rows;  // rows 23 to 25 at every wait for a key

    ScriptedConsole& next() {
        program.reset();
        con = std::make_unique<ScriptedConsole>();
        rows.clear();
        con->on_wait = [this] {
            // A long message begins on row 23 and goes on in row 24.
            TextScreen& scr = con->screen();
            rows.push_back(scr.row_text(23) + "|" + scr.row_text(24) + "|" + scr.row_text(25));
        };
        return *con;
    }
    void run(const std::string& tail) {
        program = std::make_unique<Program>(*con, tail);
        exhausted = false;
        status = -1;
        try {
            status = program->run();
        } catch (const ScriptExhausted&) {
            exhausted = true;
        }
    }
    EditorState& st() { return program->state(); }
    bool shown(const std::string& text) const {
        for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    WorkState record_state() {
        WorkRecord r;
        if (!read_record("qv1.tmp", r)) return WorkState::clean;
        return r.state;
    }
    bool has_record() const { return dir.exists(".qv1.tmp.record"); }
};

// A session that opens name for writing, types text over its first bytes
// and is then killed.
void killed_after_typing(Sessions& s, const std::string& name, const std::string& text) {
    s.next().key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text(text, kAfterWait);
    s.run(name);
    ASSERT_TRUE(s.exhausted);
}

// The user story: edits, the terminal closed, the same file opened for
// writing again, the edits recovered, the last two taken back, saved.
TEST(Recovery, EditsOfAKilledSessionComeBackAndCanBeUndoneAndSaved) {
    Sessions s;
    s.dir.write("f.txt", kSource);
    killed_after_typing(s, "f.txt", "XYZ");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "XYZ3456789abcdefGHIJKLMNOPQRSTUV");
    EXPECT_EQ(s.record_state(), WorkState::unsaved);
    EXPECT_NE(s.con->signal_note.find(absolute_path("qv1.tmp")), std::string::npos)
        << s.con->signal_note;
    EXPECT_NE(s.con->signal_note.find("answer r"), std::string::npos) << s.con->signal_note;

    s.next().key(plain_key('w')).key(plain_key('r'));
    s.con->key(kAltZ, kAfterWait).key(kAltZ, 100);
    s.con->key(kF3, 100).key(kEnter);
    s.run("f.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shown(" qv1.tmp: unsaved edits of " + (s.dir.path() / "f.txt").string() + ", "));
    EXPECT_TRUE(s.shown(cp437(" r≡recover them   d≡discard them   c≡cancel")));
    EXPECT_FALSE(s.shown("(the file has changed since)"));
    EXPECT_EQ(s.dir.read("f.txt"), "X123456789abcdefGHIJKLMNOPQRSTUV");
    EXPECT_EQ(s.dir.read("f.BAK"), kSource);
    for (const char* gone : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"})
        EXPECT_FALSE(s.dir.exists(gone)) << gone;
    EXPECT_EQ(s.con->signal_note, "");
}

TEST(Recovery, TheAnswersToTheQuestion) {
    struct Case {
        const char* name;
        std::vector<std::pair<Key, double>> keys;  // after "w"
        bool opened;                               // a file is open afterwards
        bool recovered;                            // with the edits
    } cases[] = {
        {"r", {{plain_key('r'), 0}}, true, true},
        {"R", {{plain_key('R'), 0}}, true, true},
        {"d", {{plain_key('d'), 0}}, true, false},
        {"c", {{plain_key('c'), 0}}, false, false},
        {"ESC", {{plain_key(27), 0}}, false, false},
        {"F3", {{kF3, 0}}, false, false},
        {"no key in 30 s", {{plain_key('r'), 31000}}, false, false},
        {"another key first", {{plain_key('x'), 0}, {plain_key('r'), 0}}, true, true},
    };
    for (const Case& c : cases) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        killed_after_typing(s, "f.txt", "XY");
        ScriptedConsole& con = s.next();
        con.key(plain_key('w'));
        for (auto [k, after] : c.keys) con.key(k, after);
        s.run("f.txt");
        EXPECT_TRUE(s.exhausted) << c.name;
        const bool open = s.st().work_file->is_open();
        EXPECT_EQ(open, c.opened) << c.name;
        if (open) {
            EXPECT_EQ(s.st().changed, c.recovered) << c.name;
            EXPECT_EQ(s.con->screen().row_text(4).substr(0, 2), c.recovered ? "XY" : "01")
                << c.name;
        }
        const std::string copy = s.dir.read("qv1.tmp");
        EXPECT_EQ(copy == kSource, c.opened && !c.recovered) << c.name << ": " << copy;
        if (!c.opened) {
            // Cancelled: back at the file choice, the edits untouched.
            EXPECT_EQ(copy, "XY23456789abcdefGHIJKLMNOPQRSTUV") << c.name;
            EXPECT_EQ(s.record_state(), WorkState::unsaved) << c.name;
        }
        EXPECT_EQ(s.dir.read("f.txt"), kSource) << c.name;
    }
}

// A source that has changed since the copy is said so in the question; one
// that is gone, or a copy of the wrong length, can only be kept or dropped.
TEST(Recovery, ChangedGoneOrDamaged) {
    struct Case {
        const char* name;
        std::function<void(Sessions&)> meanwhile;
        const char* says;
        bool recoverable;
    } cases[] = {
        {"source changed", [](Sessions& s) { s.dir.write("f.txt", kSource + "more"); },
         "   (the file has changed since)", true},
        {"source gone", [](Sessions&) { fs::remove("f.txt"); }, "   (the file is gone)", false},
        {"copy truncated", [](Sessions&) { fs::resize_file("qv1.tmp", 5); }, "   (qv1.tmp damaged)",
         false},
    };
    for (const Case& c : cases) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        s.dir.write("g.txt", "another file");
        killed_after_typing(s, "f.txt", "XY");
        c.meanwhile(s);
        const std::string left = s.dir.read("qv1.tmp");
        s.next().key(plain_key('w')).key(plain_key('r')).key(plain_key(' '));
        s.run("g.txt");
        EXPECT_TRUE(s.shown(c.says)) << c.name;
        if (c.recoverable) {
            EXPECT_TRUE(s.st().changed) << c.name;
            EXPECT_EQ(s.st().source_name, "F.TXT") << c.name;
            continue;
        }
        EXPECT_TRUE(s.shown(cp437(" r≡keep qv1.tmp as it is   d≡discard the edits   c≡cancel")))
            << c.name;
        EXPECT_TRUE(s.shown(" qv1.tmp is kept as it is")) << c.name;
        EXPECT_FALSE(s.st().work_file->is_open()) << c.name;
        EXPECT_EQ(s.dir.read("qv1.tmp"), left) << c.name;
        EXPECT_EQ(s.record_state(), WorkState::unsaved) << c.name;
        // Discarding them makes the copy of the file asked for.
        s.next().key(plain_key('w')).key(plain_key('d'));
        s.run("g.txt");
        EXPECT_EQ(s.dir.read("qv1.tmp"), "another file") << c.name;
        EXPECT_EQ(s.record_state(), WorkState::clean) << c.name;
    }
}

// How a session ends decides whether its edits are offered back.
TEST(Recovery, OfferedAfterEveryEndButASaveOrN) {
    struct Case {
        const char* name;
        std::function<void(Sessions&)> end;  // after typing "XY"
        bool offered;
    } cases[] = {
        {"killed", [](Sessions&) {}, true},
        {"F3, N", [](Sessions& s) { s.con->key(kF3, kAfterWait).key(plain_key('n')).key(kEnter); },
         false},
        {"F3, saved", [](Sessions& s) { s.con->key(kF3, kAfterWait).key(kEnter); }, false},
        {"F3, the save failed",
         [](Sessions& s) {
             s.con->on_shell = [] {
                 fs::remove("f.txt");
                 fs::create_directory("f.txt");
                 std::ofstream("f.txt/inside") << "x";
             };
             s.con->key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
         },
         true},
        {"F3, the changed source kept",
         [](Sessions& s) {
             s.con->on_shell = [] { std::ofstream("f.txt", std::ios::app) << "+"; };
             s.con->key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter).key(plain_key('n'));
             s.con->key(plain_key(' '), 500);
         },
         true},
    };
    for (const Case& c : cases) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        s.next().key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("XY", kAfterWait);
        c.end(s);
        s.run("f.txt");
        EXPECT_EQ(s.con->signal_note.empty(), !s.exhausted) << c.name;
        if (!s.exhausted) {
            EXPECT_EQ(s.status, 0) << c.name;
        }
        s.next().key(plain_key('w')).key(plain_key('c'));
        s.run("f.txt");
        EXPECT_EQ(s.shown("unsaved edits of " + (s.dir.path() / "f.txt").string()), c.offered)
            << c.name;
    }
}

// The source changed, removed or its link switched by another program
// while qv had it open: the save asks first, naming the file the edits
// would go to, and "no" (the default) leaves what is there and the edits as
// they are.
TEST(ChangedSource, TheSaveAsksBeforeReplacingIt) {
    struct Change {
        const char* name;
        std::function<void()> change;
        std::string target;   // where the save puts the edits
        std::string outside;  // what the target holds afterwards ("" when it is gone)
        const char* asks;     // after the target's path
    } changes[] = {
        {"replaced",
         [] {
             std::ofstream("new.txt") << "the new version";
             fs::rename("new.txt", "f.txt");
         },
         "f.txt", "the new version", " has changed on disk since it was copied"},
        {"truncated", [] { fs::resize_file("f.txt", 4); }, "f.txt", "0123",
         " has changed on disk since it was copied"},
        {"appended to", [] { std::ofstream("f.txt", std::ios::app) << "++"; }, "f.txt",
         kSource + "++", " has changed on disk since it was copied"},
        {"rewritten, same length",
         [] {
             std::fstream f("f.txt", std::ios::in | std::ios::out | std::ios::binary);
             f << "#";
             f.close();
             struct timespec t[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, "f.txt", t, 0);
         },
         "f.txt", "#123456789abcdefGHIJKLMNOPQRSTUV", " has changed on disk since it was copied"},
        {"removed", [] { fs::remove("f.txt"); }, "f.txt", "", " no longer exists"},
        {"made a link to a new place",
         [] {
             fs::remove("f.txt");
             fs::create_directory("sub");
             fs::create_symlink("sub/b.txt", "f.txt");
         },
         "sub/b.txt", "", " no longer exists"},
    };
    struct Answer {
        const char* name;
        std::vector<std::pair<Key, double>> keys;
        bool replaced;
    } answers[] = {
        {"n", {{plain_key('n'), 0}, {plain_key(' '), 500}}, false},
        {"no key in 30 s", {{plain_key(' '), 31000}, {plain_key(' '), 500}}, false},
        {"y", {{plain_key('y'), 0}}, true},
    };
    const std::string edited = "XY23456789abcdefGHIJKLMNOPQRSTUV";
    for (const Change& ch : changes) {
        for (const Answer& a : answers) {
            const std::string what = std::string(ch.name) + ", " + a.name;
            Sessions s;
            s.dir.write("f.txt", kSource);
            ScriptedConsole& con = s.next();
            con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("XY", kAfterWait);
            con.on_shell = ch.change;
            con.key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter);
            for (auto [k, after] : a.keys) con.key(k, after);
            s.run("f.txt");
            EXPECT_EQ(s.status, 0) << what;
            const bool gone = ch.outside.empty();
            EXPECT_TRUE(s.shown(" " + (s.dir.path() / ch.target).string() + ch.asks)) << what;
            EXPECT_TRUE(s.shown(gone ? cp437(" y≡create it with your edits   n≡do not")
                                     : cp437(" y≡replace it with your edits   n≡keep it")))
                << what;
            if (a.replaced) {
                EXPECT_EQ(s.dir.read(ch.target), edited) << what;
                EXPECT_EQ(s.dir.exists("f.BAK"), !gone) << what;
                EXPECT_EQ(gone ? "" : s.dir.read("f.BAK"), ch.outside) << what;
                EXPECT_FALSE(s.dir.exists("qv1.tmp")) << what;
                continue;
            }
            EXPECT_EQ(s.dir.exists(ch.target), !gone) << what;
            EXPECT_EQ(gone ? "" : s.dir.read(ch.target), ch.outside) << what;
            EXPECT_EQ(s.dir.read("qv1.tmp"), edited) << what;
            EXPECT_FALSE(s.dir.exists("f.BAK")) << what;
            EXPECT_TRUE(s.shown(
                gone ? " F.TXT no longer exists and was not made again; your edits are in qv1.tmp"
                     : " F.TXT changed on disk and was not replaced; your edits are in qv1.tmp"))
                << what;
            // What the next write open will do with them: offer them, or,
            // with their file gone, only keep or discard them.
            EXPECT_NE(s.program->final_message().find(gone ? "offers only to keep it as it is"
                                                           : "answer r"),
                      std::string::npos)
                << what << ": " << s.program->final_message();
        }
    }
}

TEST(ChangedSource, AnUnchangedSourceIsNotAskedAbout) {
    Sessions s;
    s.dir.write("f.txt", kSource);
    ScriptedConsole& con = s.next();
    con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("XY", kAfterWait);
    con.key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter);
    s.run("f.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_FALSE(s.shown("has changed on disk"));
    EXPECT_FALSE(s.shown("was changed from outside"));
    EXPECT_EQ(s.dir.read("f.txt"), "XY23456789abcdefGHIJKLMNOPQRSTUV");
}

// qv1.tmp truncated or extended from outside: the source is never replaced
// by it, and no byte typed afterwards grows it back.
TEST(DamagedWorkCopy, IsNeverSaved) {
    const std::string big(100000, 'b');
    struct Case {
        const char* name;
        std::function<void()> damage;
        int64_t length;
    } cases[] = {
        {"truncated", [] { fs::resize_file("qv1.tmp", 10); }, 10},
        {"truncated to nothing", [] { fs::resize_file("qv1.tmp", 0); }, 0},
        {"extended", [] { std::ofstream("qv1.tmp", std::ios::app) << "tail"; }, 100004},
    };
    for (const Case& c : cases) {
        Sessions s;
        s.dir.write("f.bin", big);
        ScriptedConsole& con = s.next();
        con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("X", kAfterWait);
        con.on_shell = c.damage;
        con.key(kF9, kAfterWait);
        // Far into the file (a load: the damage is seen there), a byte typed.
        con.key(ext_key(scan::CtrlPgDn), kAfterWait).key(plain_key(' '), 500);
        con.key(ext_key(scan::Left), kAfterWait).text("Z", kAfterWait);
        con.key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
        s.run("f.bin");
        EXPECT_EQ(s.status, 0) << c.name;
        EXPECT_EQ(s.dir.read("f.bin"), big) << c.name;
        EXPECT_EQ(static_cast<int64_t>(fs::file_size("qv1.tmp")), c.length) << c.name;
        EXPECT_TRUE(s.shown(" qv1.tmp was changed from outside (")) << c.name;
        EXPECT_TRUE(s.shown(" save refused: qv1.tmp was changed from outside")) << c.name;
        // What the next write open will do: keep or discard, not recover.
        const std::string told = s.program->final_message();
        EXPECT_NE(told.find("save refused"), std::string::npos) << c.name;
        EXPECT_NE(told.find("no longer has the file's length, so the next write open in " +
                            fs::canonical(s.dir.path()).string() +
                            " offers only to keep it as it is or to discard it"),
                  std::string::npos)
            << c.name << ": " << told;
        EXPECT_EQ(told.find("answer r"), std::string::npos) << c.name << ": " << told;
    }
}

// In read open the file is its own work file: the view takes its new length.
TEST(ChangedInReadOpen, TheViewTakesTheNewLength) {
    for (int64_t now : {20, 0, 3000}) {
        Sessions s;
        s.dir.write("f.bin", std::string(1000, 'r'));
        ScriptedConsole& con = s.next();
        con.key(plain_key('r'));
        con.on_shell = [now] { fs::resize_file("f.bin", static_cast<uintmax_t>(now)); };
        con.key(kF9, kAfterWait).key(ext_key(scan::CtrlPgDn), kAfterWait).key(plain_key(' '), 500);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().file_len, now);
        EXPECT_TRUE(s.shown(" F.BIN changed on disk: it now holds " + std::to_string(now) +
                            " bytes, not 1000"))
            << now;
    }
}

// A work copy without edits would waste as much disk as the file: it goes
// when another file is opened and at the end; one with edits stays.
TEST(UnchangedWorkCopy, IsRemovedBeforeTheNextFileAndAtTheEnd) {
    Sessions s;
    s.dir.write("f.txt", kSource);
    s.dir.write("g.txt", "another file");
    std::vector<bool> copy_there;
    ScriptedConsole& con = s.next();
    con.key(plain_key('w'));
    con.key(ext_key(scan::AltL), kAfterWait).key(plain_key(27)).text("g.txt").key(kEnter);
    con.key(plain_key('r'));  // g.txt for reading: f.txt's copy is gone by now
    con.key(kF3, kAfterWait);
    auto log = con.on_wait;
    con.on_wait = [&, log] {
        log();
        copy_there.push_back(s.dir.exists("qv1.tmp"));
    };
    s.run("f.txt");
    EXPECT_EQ(s.status, 0);
    ASSERT_GE(copy_there.size(), 3u);
    EXPECT_TRUE(copy_there[1]);       // f.txt open for writing
    EXPECT_FALSE(copy_there.back());  // g.txt open for reading
    EXPECT_FALSE(s.has_record());

    // With edits and "N": the copy stays, not offered again.
    s.next().key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("Q", kAfterWait);
    s.con->key(kF3, kAfterWait).key(plain_key('n')).key(kEnter);
    s.run("f.txt");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Q123456789abcdefGHIJKLMNOPQRSTUV");
    EXPECT_EQ(s.record_state(), WorkState::declined);
}

// qv1.tmp removed or replaced from outside while qv has it open: at the
// next edit (or the save) qv puts its copy back, under its name or, when
// that is taken, under a new visible one, says so, and goes on with it.
TEST(MovedWorkCopy, IsPutBackAndKeepsTheEdits) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        const char* at;  // where the copy is afterwards
        const char* says;
    } cases[] = {
        {"removed", [] { fs::remove("qv1.tmp"); }, "qv1.tmp", " qv1.tmp was removed from outside"},
        {"removed with its record and journal (git clean -x)",
         [] {
             for (const char* n : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"}) fs::remove(n);
         },
         "qv1.tmp", " qv1.tmp was removed from outside"},
        {"another file put there",
         [] {
             std::ofstream("other") << "another file";
             fs::rename("other", "qv1.tmp");
         },
         "qv1.tmp.1", " qv1.tmp was replaced from outside"},
    };
    const std::string edited = "XY23456789abcdefGHIJKLMNOPQRSTUV";
    for (const Case& c : cases) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        ScriptedConsole& con = s.next();
        con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("X", kAfterWait);
        con.on_shell = c.meanwhile;
        con.key(kF9, kAfterWait)
            .text("Y", kAfterWait)
            .key(plain_key(' '), 500);  // the message's key
        s.run("f.txt");
        ASSERT_TRUE(s.exhausted) << c.name;
        EXPECT_TRUE(s.shown(std::string(c.says) + ": the work copy is back in " + c.at)) << c.name;
        EXPECT_EQ(s.dir.read(c.at), edited) << c.name;
        if (std::string(c.at) != "qv1.tmp") {
            EXPECT_EQ(s.dir.read("qv1.tmp"), "another file") << c.name;
        }
        // The signal note follows the copy.
        EXPECT_NE(s.con->signal_note.find(absolute_path(c.at) + "\n"), std::string::npos)
            << c.name << ": " << s.con->signal_note;
        WorkRecord r;
        ASSERT_TRUE(read_record(c.at, r)) << c.name;
        EXPECT_EQ(r.state, WorkState::unsaved) << c.name;
    }
}

// Put back, the copy keeps its journal (Alt+Z), is offered by the next write
// open after a kill, and saves as any copy does.
TEST(MovedWorkCopy, PutBackItIsAWorkCopyLikeAnyOther) {
    Sessions s;
    s.dir.write("f.txt", kSource);
    ScriptedConsole& con = s.next();
    con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("XY", kAfterWait);
    con.on_shell = [] { fs::remove("qv1.tmp"); };
    con.key(kF9, kAfterWait).key(kAltZ, kAfterWait).key(plain_key(' '), 500);
    s.run("f.txt");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "X123456789abcdefGHIJKLMNOPQRSTUV");

    s.next()
        .key(plain_key('w'))
        .key(plain_key('r'))
        .key(kAltZ, kAfterWait)
        .key(kF3, kAfterWait)
        .key(kEnter);
    s.run("f.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shown("unsaved edits of " + (s.dir.path() / "f.txt").string()));
    EXPECT_EQ(s.dir.read("f.txt"), kSource);  // both edits taken back
    EXPECT_FALSE(s.dir.exists("qv1.tmp"));

    // Removed just before the save: put back, then saved.
    s.next().key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("Q", kAfterWait);
    s.con->on_shell = [] { fs::remove("qv1.tmp"); };
    s.con->key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
    s.run("f.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.shown(" qv1.tmp was removed from outside: the work copy is back in qv1.tmp"));
    EXPECT_EQ(s.dir.read("f.txt"), "Q123456789abcdefGHIJKLMNOPQRSTUV");
    for (const char* gone : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"})
        EXPECT_FALSE(s.dir.exists(gone)) << gone;
}

// A change to qv1.tmp from outside that keeps its length (dd conv=notrunc)
// shows in its change time: the save asks, and no answer is no.
TEST(OutsideChange, IsAskedAboutBeforeTheSave) {
    struct Answer {
        const char* name;
        std::vector<std::pair<Key, double>> keys;
        bool saved;
    } answers[] = {
        {"n", {{plain_key('n'), 0}, {plain_key(' '), 500}}, false},
        {"no key in 30 s", {{plain_key(' '), 31000}, {plain_key(' '), 500}}, false},
        {"y", {{plain_key('y'), 0}}, true},
    };
    for (const Answer& a : answers) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        ScriptedConsole& con = s.next();
        con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait).text("XY", kAfterWait);
        con.on_shell = [] {
            std::fstream f("qv1.tmp", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(20);
            f << '!';
        };
        con.key(kF9, kAfterWait).key(kF3, kAfterWait).key(kEnter);
        for (auto [k, after] : a.keys) con.key(k, after);
        s.run("f.txt");
        EXPECT_EQ(s.status, 0) << a.name;
        EXPECT_TRUE(s.shown(" qv1.tmp was changed from outside since your last edit")) << a.name;
        const std::string with_change = "XY23456789abcdefGHIJ!LMNOPQRSTUV";
        if (a.saved) {
            EXPECT_EQ(s.dir.read("f.txt"), with_change) << a.name;
            continue;
        }
        EXPECT_EQ(s.dir.read("f.txt"), kSource) << a.name;
        EXPECT_EQ(s.dir.read("qv1.tmp"), with_change) << a.name;
        EXPECT_TRUE(s.shown(" qv1.tmp was changed from outside and was not saved")) << a.name;
    }
}

// The terminal closing (its input ends) is a hang-up: the edits stay, the
// record says so, and stderr says where they are; without edits the copy
// goes as at any end.
TEST(ClosedTerminal, EndsAsAHangUp) {
    for (bool edited : {true, false}) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        ScriptedConsole& con = s.next();
        con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait);
        if (edited) con.text("XY", kAfterWait);
        con.close_input(kAfterWait);
        s.run("f.txt");
        EXPECT_EQ(s.status, 1) << edited;
        const std::string told = s.program->final_message();
        if (!edited) {
            EXPECT_EQ(told, "");
            EXPECT_FALSE(s.dir.exists("qv1.tmp"));
            continue;
        }
        const std::string dir = fs::canonical(s.dir.path()).string();
        EXPECT_EQ(told, "qv: the terminal was closed; the unsaved edits of " + dir +
                            "/f.txt are in " + dir + "/qv1.tmp\nqv: to get them back, run qv in " +
                            dir + ", open a file for writing (w) and answer r");
        EXPECT_EQ(s.dir.read("qv1.tmp"), "XY23456789abcdefGHIJKLMNOPQRSTUV");
        EXPECT_EQ(s.record_state(), WorkState::unsaved);
    }
    // Also while a question waits: the save question, say.
    Sessions s;
    s.dir.write("f.txt", kSource);
    s.next()
        .key(plain_key('w'))
        .key(ext_key(scan::Ins), kAfterWait)
        .text("XY", kAfterWait)
        .key(kF3, kAfterWait);
    s.con->close_input(100);
    s.run("f.txt");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.program->final_message().find("the terminal was closed"), std::string::npos);
    EXPECT_EQ(s.dir.read("f.txt"), kSource);
    EXPECT_EQ(s.record_state(), WorkState::unsaved);
}

// The copy and the journal go to disk soon after edits stop, and at the
// latest a few seconds after the first unsynced edit while they go on.
TEST(Sync, FollowsSoonAfterEditsStop) {
    Sessions s;
    s.dir.write("f.bin", std::string(4096, '.'));
    ScriptedConsole& con = s.next();
    con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait);
    for (int i = 0; i < 5; ++i) con.key(plain_key('a'), 1100);  // one key every 1.1 s
    con.key(kF9, 1100);                                         // 5.5 s after the first
    con.key(plain_key('b'), 1100).key(kF9, 1100);               // 1.1 s after an edit
    con.key(kF9, 2500);                                         // after a pause
    std::vector<bool> unsynced;
    con.on_shell = [&] { unsynced.push_back(s.st().work_log->unsynced); };
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(unsynced, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(s.dir.read("qv1.tmp").substr(0, 6), "aaaaab");
}

// What a write open finds that it must not take up: told, and dealt with
// without a question. A copy that may hold edits is kept aside.
TEST(LeftCopyFound, KeptAsideWhenItsRecordCannotBeTrusted) {
    Sessions s;
    s.dir.write("f.txt", kSource);
    s.dir.write("g.txt", "another file");
    killed_after_typing(s, "f.txt", "XY");
    s.dir.write(".qv1.tmp.record", "not a record\n");
    s.next().key(plain_key('w')).key(plain_key(' '), 500);
    s.run("g.txt");
    EXPECT_TRUE(
        s.shown(" qv1.tmp has a damaged record: kept as qv1.tmp.1, in case it holds edits"));
    EXPECT_EQ(s.dir.read("qv1.tmp.1"), "XY23456789abcdefGHIJKLMNOPQRSTUV");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "another file");  // the fresh copy
    EXPECT_TRUE(s.st().work_file->is_open());
    const std::string dir = fs::canonical(s.dir.path()).string();
    EXPECT_EQ(s.st().exit_message,
              "qv: " + dir + "/qv1.tmp has a damaged record; it is kept as " + dir + "/qv1.tmp.1");
}

// The question names the file by its real path, through the screen's
// glyphs, shortened in the middle when it is long.
TEST(Recovery, TheQuestionShowsTheRealPath) {
    Sessions s;
    const std::string sub = "Donn\303\251es/" + std::string(40, 'd') + "/sub";
    fs::create_directories(sub);
    fs::create_symlink(sub + "/f.txt", "link.txt");
    s.dir.write(sub + "/f.txt", kSource);
    killed_after_typing(s, "link.txt", "XY");
    s.next().key(plain_key('w')).key(plain_key('c'));
    s.run("link.txt");
    std::string row;
    for (const auto& r : s.rows) {
        size_t at = r.find("| qv1.tmp: unsaved edits of ");
        if (at != std::string::npos) row = r.substr(at + 1, 80);
    }
    ASSERT_FALSE(row.empty());
    const std::string real = screen_name(fs::canonical(sub).string() + "/f.txt");
    const std::string head = " qv1.tmp: unsaved edits of ";
    EXPECT_EQ(row.substr(0, head.size()), head) << row;
    const size_t dots = row.find("...");
    ASSERT_NE(dots, std::string::npos) << row;
    EXPECT_EQ(row.substr(head.size(), dots - head.size()), real.substr(0, dots - head.size()))
        << row;
    EXPECT_NE(row.find("/sub/f.txt, "), std::string::npos) << row;
    EXPECT_LE(row.find_last_not_of(' ') + 1, 79u) << row;
}

// Another user's files at the work copy's names are never opened and never
// replaced: the write open is refused, naming whose they are.
TEST(AnotherUser, FilesAreRefusedNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    for (const char* name : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"}) {
        Sessions s;
        s.dir.write("f.txt", kSource);
        killed_after_typing(s, "f.txt", "XY");
        ASSERT_EQ(::chown(name, 65534, 65534), 0);
        s.next().key(plain_key('w')).key(plain_key(' '), 500);
        s.run("f.txt");
        const std::string whose = std::string(name) + " belongs to " + user_name(65534);
        const std::string edits = std::string(name) == "qv1.tmp" ? " and may hold their edits" : "";
        EXPECT_TRUE(s.shown(" " + whose + edits + ": no write open here")) << name;
        EXPECT_FALSE(s.st().work_file->is_open()) << name;
        EXPECT_EQ(s.dir.read("qv1.tmp"), "XY23456789abcdefGHIJKLMNOPQRSTUV") << name;
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << name;
    }
}

}  // namespace
}  // namespace qv::test
