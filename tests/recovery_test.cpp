// The work copy's record and undo journal, the search for edits an earlier
// session left, and the clean-up of what killed sessions leave behind.
#include "workfile/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scenario.h"
#include "workfile/work_copy.h"

namespace qv::test {
namespace {

constexpr const char* kWork = "qv1.tmp";

WorkRecord sample_record() {
    WorkRecord r;
    r.state = WorkState::unsaved;
    r.source_path = "/data/f.txt";
    r.source_name = "F.TXT";
    r.source = FileStamp{2049, 1234567, 100000, 1766400000123456789};
    r.work = FileId{2049, 7654321, 1766400000987654321};
    r.made_at = 1766400000;
    return r;
}

TEST(RecordText, NamesOfAnyBytesComeBackWhole) {
    const std::string names[] = {"plain.txt", "with blank and %percent", "line\nbreak\rand\ttab",
                                 "\x7f\x01\xff\xe9t\xe9", std::string(3000, 'x') + "/long"};
    const WorkState states[] = {WorkState::clean, WorkState::unsaved, WorkState::declined};
    for (const std::string& n : names) {
        for (WorkState s : states) {
            WorkRecord r = sample_record();
            r.state = s;
            r.source_path = "/dir/" + n;
            r.source_name = n;
            std::string text = record_text(r);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << n;
            WorkRecord back;
            ASSERT_TRUE(parse_record(text, back)) << n;
            EXPECT_EQ(back.state, s);
            EXPECT_EQ(back.source_path, r.source_path);
            EXPECT_EQ(back.source_name, n);
            EXPECT_EQ(back.source, r.source);
            EXPECT_EQ(back.work, r.work);
            EXPECT_EQ(back.made_at, r.made_at);
        }
    }
}

TEST(RecordText, TornOrForeignTextIsNoRecord) {
    const std::string good = record_text(sample_record());
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 1),           // the last line end missing
        good.substr(0, good.find("source-path")),  // cut short
        with("qv work copy record 2", "qv work copy record 3"),
        with("state unsaved", "state maybe"),
        with("made 1766400000", "made 17664x0000"),
        with("source-path /data/f.txt", "source-path /data/f%4.txt"),
        with("source-path /data/f.txt", "source-path "),
        good + "more\n",
    };
    for (const std::string& t : bad) {
        WorkRecord r;
        EXPECT_FALSE(parse_record(t, r)) << t;
    }
}

TEST(WorkFiles, BesideTheWorkCopy) {
    EXPECT_EQ(record_path("qv1.tmp"), ".qv1.tmp.record");
    EXPECT_EQ(journal_path("qv1.tmp"), ".qv1.tmp.journal");
    EXPECT_EQ(record_path("/a/b/qv1.tmp"), "/a/b/.qv1.tmp.record");
}

// A work copy made in a temporary directory, with its record and log.
struct CopySession {
    TempDir dir;
    FileHandle work;
    WorkLog log;
    WorkRecord rec;

    CopySession() { make("0123456789abcdef"); }

    void make(const std::string& bytes) {
        work.close();
        end_log(log);
        dir.write("src.bin", bytes);
        work = make_work_copy("src.bin", kWork, {}, [&](const FileStamp& s, const FileId& c) {
            rec.source = s;
            rec.work = c;
            rec.source_path = absolute_path("src.bin");
            rec.source_name = "SRC.BIN";
            write_record(kWork, rec);
        });
        start_log(log, kWork, rec);
    }
    // The session ends without a word, as a kill leaves it; the next one
    // takes the copy up again.
    void kill_and_recover() {
        WorkRecord r;
        ASSERT_TRUE(read_record(kWork, r));
        work.close();
        end_log(log);
        work.open(kWork, FileHandle::Mode::read_write);
        resume_log(log, kWork, r, work);
    }
    std::vector<int64_t> undo_all() {
        std::vector<int64_t> at;
        int64_t off = -1;
        while (undo_edit(log, work, off)) at.push_back(off);
        return at;
    }
};

struct Journal : ::testing::Test, CopySession {};

TEST_F(Journal, TheFirstEditMarksTheRecordUnsaved) {
    WorkRecord r;
    ASSERT_TRUE(read_record(kWork, r));
    EXPECT_EQ(r.state, WorkState::clean);
    EXPECT_FALSE(dir.exists(".qv1.tmp.journal"));
    write_edit(log, work, 3, 'X');
    ASSERT_TRUE(read_record(kWork, r));
    EXPECT_EQ(r.state, WorkState::unsaved);
    EXPECT_EQ(dir.read(kWork), "012X456789abcdef");
}

TEST_F(Journal, UndoGoesBackEditByEditAcrossARecovery) {
    const std::pair<int64_t, char> edits[] = {{0, 'A'}, {5, 'B'}, {0, 'C'}, {15, 'D'}, {5, 'E'}};
    for (auto [off, b] : edits) write_edit(log, work, off, static_cast<uint8_t>(b));
    EXPECT_EQ(dir.read(kWork), "C1234E6789abcdeD");
    int64_t off = -1;
    ASSERT_TRUE(undo_edit(log, work, off));
    EXPECT_EQ(off, 5);
    EXPECT_EQ(dir.read(kWork), "C1234B6789abcdeD");
    kill_and_recover();
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{15, 0, 5, 0}));
    EXPECT_EQ(dir.read(kWork), "0123456789abcdef");
    EXPECT_FALSE(undo_edit(log, work, off));
    // Undone edits stay undone after another recovery; new edits go on top.
    kill_and_recover();
    EXPECT_FALSE(undo_edit(log, work, off));
    write_edit(log, work, 9, 'Z');
    kill_and_recover();
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{9}));
}

// A kill after the journal slot but before the byte (or after an undo
// wrote the old byte back but before it marked the slot): the slot names a
// byte the copy does not hold, and the recovery drops it.
TEST_F(Journal, AnEditWhoseByteNeverLandedIsDropped) {
    write_edit(log, work, 1, 'A');
    write_edit(log, work, 2, 'B');
    work.write_at(2, "2");  // as if the byte of the second edit never came
    kill_and_recover();
    EXPECT_EQ(log.top, 1u);
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{1}));
    EXPECT_EQ(dir.read(kWork), "0123456789abcdef");
}

// The bytes of a replacement are one edit: Alt+Z takes a run back whole,
// the last run first, also after a recovery; runs whose bytes never landed
// (a kill after their slots) are dropped, and a run past the end of the
// copy changes nothing.
TEST_F(Journal, RunsGoBackWholeAcrossARecovery) {
    write_edit(log, work, 0, 'A');
    const ByteRun runs[] = {{3, "XYZ"}, {10, "PQ"}};
    size_t written = 0;
    write_runs(log, work, runs, written);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(dir.read(kWork), "A12XYZ6789PQcdef");
    kill_and_recover();
    int64_t off = -1;
    ASSERT_TRUE(undo_edit(log, work, off));
    EXPECT_EQ(off, 10);
    EXPECT_EQ(dir.read(kWork), "A12XYZ6789abcdef");
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{3, 0}));
    EXPECT_EQ(dir.read(kWork), "0123456789abcdef");

    write_runs(log, work, runs, written);
    work.write_at(10, "ab");  // as if the bytes of the second run never came
    kill_and_recover();
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{3}));
    EXPECT_EQ(dir.read(kWork), "0123456789abcdef");

    // Old bytes the caller read are kept as given (a replace reads them
    // where it found the hit); a run past the end fails with them too.
    for (const std::string& old : {std::string(), std::string("ef")}) {
        const ByteRun past[] = {{2, "QQ", old.empty() ? "" : "23"}, {15, "RR", old}};
        EXPECT_THROW(write_runs(log, work, past, written), Failure);
        EXPECT_EQ(dir.read(kWork), "0123456789abcdef");
        EXPECT_FALSE(undo_edit(log, work, off));
    }
    const ByteRun given[] = {{4, "ST", "45"}};
    write_runs(log, work, given, written);
    EXPECT_EQ(dir.read(kWork), "0123ST6789abcdef");
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{4}));
    EXPECT_EQ(dir.read(kWork), "0123456789abcdef");
}

// A journal is taken up only when it names this copy and is the user's
// own regular file that nobody else may write.
TEST_F(Journal, OnlyATrustedJournalOfThisCopyIsUsed) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool used;
    } cases[] = {
        {"as left", [] {}, true},
        {"of another copy",
         [] {
             // The header's inode field names another file: flip one of
             // its bytes (setting it to a fixed value would change nothing
             // when the inode already holds that byte).
             std::fstream f(".qv1.tmp.journal", std::ios::in | std::ios::out | std::ios::binary);
             f.seekg(24);
             const int byte = f.get();
             f.seekp(24);
             f.put(static_cast<char>(byte ^ 0xFF));
         },
         false},
        {"writable by others", [] { ::chmod(".qv1.tmp.journal", 0666); }, false},
        {"a symlink to it",
         [] {
             std::filesystem::rename(".qv1.tmp.journal", "elsewhere");
             std::filesystem::create_symlink("elsewhere", ".qv1.tmp.journal");
         },
         false},
    };
    for (const Case& c : cases) {
        CopySession j;
        write_edit(j.log, j.work, 1, 'A');
        j.work.close();
        end_log(j.log);
        c.change();
        j.work.open(kWork, FileHandle::Mode::read_write);
        WorkRecord r;
        ASSERT_TRUE(read_record(kWork, r)) << c.name;
        resume_log(j.log, kWork, r, j.work);
        int64_t off;
        EXPECT_EQ(undo_edit(j.log, j.work, off), c.used) << c.name;
        EXPECT_EQ(j.dir.read(kWork), c.used ? "0123456789abcdef" : "0A23456789abcdef") << c.name;
    }
}

// No edit the journal places outside the copy is taken back: a byte
// written there would grow the copy (to any length the journal names).
TEST_F(Journal, AnEditOutsideTheCopyIsNeverTakenBack) {
    write_edit(log, work, 2, 'A');
    write_edit(log, work, 12, 'B');
    std::filesystem::resize_file(kWork, 8);
    // In the session: refused with a reason, nothing written.
    int64_t off = -1;
    EXPECT_THROW(undo_edit(log, work, off), Failure);
    EXPECT_EQ(std::filesystem::file_size(kWork), 8u);
    // After a recovery: the journal's edits up to the one outside are gone too.
    kill_and_recover();
    EXPECT_EQ(undo_all(), (std::vector<int64_t>{2}));
    EXPECT_EQ(dir.read(kWork), "01234567");
}

TEST_F(Journal, TheRingHoldsItsSlotsAndLetsTheOldestGo) {
    std::string bytes(1000, '.');
    make(bytes);
    const uint64_t n = kJournalSlots + 5;
    std::string after_five;
    for (uint64_t i = 0; i < n; ++i) {
        write_edit(log, work, static_cast<int64_t>(i % 1000), static_cast<uint8_t>('a' + i % 26));
        if (i == 4) after_five = dir.read(kWork);
    }
    kill_and_recover();
    EXPECT_EQ(log.top - log.oldest + 1, kJournalSlots);
    EXPECT_EQ(undo_all().size(), kJournalSlots);
    EXPECT_EQ(dir.read(kWork), after_five);
}

TEST_F(Journal, WithoutALogTheByteIsWrittenAlone) {
    end_log(log);
    write_edit(log, work, 0, 'Q');
    EXPECT_EQ(dir.read(kWork), "Q123456789abcdef");
    int64_t off;
    EXPECT_FALSE(undo_edit(log, work, off));
    WorkRecord r;
    ASSERT_TRUE(read_record(kWork, r));
    EXPECT_EQ(r.state, WorkState::clean);
}

// What a write open does with what a session left: edits of this user's
// own copy are offered, a copy without edits is replaced, a copy that may
// hold edits but has no record of itself to trust is kept aside.
TEST(LeftCopy, WhatAWriteOpenFinds) {
    using Kind = LeftCopy::Kind;
    auto rewrite = [](CopySession& j, const std::function<void(WorkRecord&)>& change) {
        WorkRecord r = j.log.record;
        change(r);
        write_record(kWork, r);
    };
    struct Case {
        const char* name;
        std::function<void(CopySession&)> before;
        Kind kind;
        const char* why = "";  // aside: the reason given
        bool source_exists = true, source_changed = false;
    } cases[] = {
        {"unsaved edits", [](CopySession&) {}, Kind::unsaved},
        {"no edits", [](CopySession& j) { set_work_state(j.log, WorkState::clean); }, Kind::none},
        {"declined", [](CopySession& j) { set_work_state(j.log, WorkState::declined); },
         Kind::none},
        {"source appended to", [](CopySession& j) { j.dir.write("src.bin", "0123456789abcdef+"); },
         Kind::unsaved, "", true, true},
        {"source gone", [](CopySession&) { std::filesystem::remove("src.bin"); }, Kind::unsaved, "",
         false},
        {"device number changed (a remount)",
         [&](CopySession& j) { rewrite(j, [](WorkRecord& r) { r.work.dev += 1; }); },
         Kind::unsaved},
        {"a record of version 1",
         [](CopySession& j) {
             const WorkRecord& r = j.log.record;
             j.dir.write(".qv1.tmp.record",
                         "qv work copy record 1\nstate unsaved\nmade 1\nwork " +
                             std::to_string(r.work.dev) + " " + std::to_string(r.work.ino) +
                             "\nsource-stamp " + std::to_string(r.source.dev) + " " +
                             std::to_string(r.source.ino) + " " + std::to_string(r.source.size) +
                             " " + std::to_string(r.source.mtime_ns) + "\nsource-path " +
                             r.source_path + "\nsource-name SRC.BIN\nend\n");
             ::chmod(".qv1.tmp.record", 0600);
         },
         Kind::unsaved},
        {"device changed, no birth time known",
         [&](CopySession& j) {
             rewrite(j, [](WorkRecord& r) {
                 r.work.dev += 1;
                 r.work.born = 0;
             });
         },
         Kind::aside, "has a record of another copy"},
        {"record of another copy",
         [&](CopySession& j) { rewrite(j, [](WorkRecord& r) { r.work.ino += 1; }); }, Kind::aside,
         "has a record of another copy"},
        {"no record", [](CopySession&) { std::filesystem::remove(".qv1.tmp.record"); }, Kind::aside,
         "has no record"},
        {"record truncated",
         [](CopySession&) { std::filesystem::resize_file(".qv1.tmp.record", 40); }, Kind::aside,
         "has a damaged record"},
        {"record of random bytes",
         [](CopySession& j) {
             j.dir.write(".qv1.tmp.record", std::string("\x93\x07qz\xff\n\x01", 7));
         },
         Kind::aside, "has a damaged record"},
        {"record huge",
         [](CopySession& j) {
             j.dir.write(".qv1.tmp.record", record_text(j.log.record) + std::string(1 << 20, 'x'));
         },
         Kind::aside, "has a damaged record"},
        {"record a symlink",
         [](CopySession&) {
             std::filesystem::rename(".qv1.tmp.record", "record.real");
             std::filesystem::create_symlink("record.real", ".qv1.tmp.record");
         },
         Kind::aside, "has a record qv cannot trust"},
        {"record a FIFO",
         [](CopySession&) {
             std::filesystem::remove(".qv1.tmp.record");
             ::mkfifo(".qv1.tmp.record", 0600);
         },
         Kind::aside, "has a record qv cannot trust"},
        {"record writable by others", [](CopySession&) { ::chmod(".qv1.tmp.record", 0622); },
         Kind::aside, "has a record qv cannot trust"},
        {"copy writable by group", [](CopySession&) { ::chmod(kWork, 0660); }, Kind::aside,
         "may be written by others"},
        {"a save cut short, target holds the edits",
         [&](CopySession& j) {
             j.dir.write("src.bin", j.dir.read(kWork));
             set_work_state(j.log, WorkState::publishing, absolute_path("src.bin"));
         },
         Kind::saved},
        {"a save cut short, target holds the old bytes",
         [&](CopySession& j) {
             set_work_state(j.log, WorkState::publishing, absolute_path("src.bin"));
         },
         Kind::unsaved},
    };
    for (const Case& c : cases) {
        CopySession j;
        write_edit(j.log, j.work, 0, 'X');
        c.before(j);
        j.work.close();  // the session is gone
        end_log(j.log);
        LeftCopy left = find_left_copy(kWork);
        EXPECT_EQ(left.kind, c.kind) << c.name;
        switch (c.kind) {
            case Kind::unsaved:
                EXPECT_EQ(left.record.state, WorkState::unsaved) << c.name;
                EXPECT_EQ(left.source_exists, c.source_exists) << c.name;
                EXPECT_EQ(left.source_changed, c.source_changed) << c.name;
                EXPECT_EQ(left.length, 16) << c.name;
                EXPECT_EQ(left.record.source_name, "SRC.BIN") << c.name;
                EXPECT_EQ(left.source_shown, absolute_path("src.bin")) << c.name;
                EXPECT_TRUE(left.file.is_open()) << c.name;
                break;
            case Kind::aside:
                EXPECT_NE(left.why.find(c.why), std::string::npos) << c.name << ": " << left.why;
                EXPECT_EQ(left.aside_name, "qv1.tmp.1") << c.name;
                EXPECT_EQ(j.dir.read("qv1.tmp.1"), "X123456789abcdef") << c.name;
                for (const char* gone : {kWork, ".qv1.tmp.journal"})
                    EXPECT_FALSE(j.dir.exists(gone)) << c.name << ": " << gone;
                break;
            case Kind::saved:
                for (const char* gone : {kWork, ".qv1.tmp.record", ".qv1.tmp.journal"})
                    EXPECT_FALSE(j.dir.exists(gone)) << c.name << ": " << gone;
                EXPECT_EQ(j.dir.read("src.bin"), "X123456789abcdef") << c.name;
                break;
            default:
                EXPECT_EQ(j.dir.read(kWork), "X123456789abcdef") << c.name;
        }
    }
}

// A copy kept aside never takes a name that is in use.
TEST(LeftCopy, KeptAsideUnderTheFirstFreeName) {
    CopySession j;
    write_edit(j.log, j.work, 0, 'X');
    j.work.close();
    std::filesystem::remove(".qv1.tmp.record");
    j.dir.write("qv1.tmp.1", "someone's");
    std::filesystem::create_symlink("nowhere", "qv1.tmp.2");
    LeftCopy left = find_left_copy(kWork);
    EXPECT_EQ(left.kind, LeftCopy::Kind::aside);
    EXPECT_EQ(left.aside_name, "qv1.tmp.3");
    EXPECT_EQ(j.dir.read("qv1.tmp.1"), "someone's");
    EXPECT_EQ(j.dir.read("qv1.tmp.3"), "X123456789abcdef");
}

TEST_F(Journal, ACopyARunningSessionHoldsIsNotOffered) {
    write_edit(log, work, 0, 'X');
    EXPECT_EQ(find_left_copy(kWork).kind, LeftCopy::Kind::none);  // this session still holds it
    work.close();
    EXPECT_EQ(find_left_copy(kWork).kind, LeftCopy::Kind::unsaved);
}

TEST(StaleTemporaries, OnlyWhatNoSessionHoldsGoes) {
    TempDir dir;
    for (const char* n :
         {".qv1.tmp.qvabcdefgh", "..qv1.tmp.record.qvzzzzzzzz", ".f.txt.qvqwertyui",
          ".f.txt.qvABCDEFGH", "f.txt.qvabcdefgh", ".f.txt.qvabcdefg", ".held.qvabcdefgh"})
        dir.write(n, "x");
    int held = ::open(".held.qvabcdefgh", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    dir.write(kWork, "");  // a copy killed before it took the name
    dir.write(".qv1.tmp.record", "whatever");
    EXPECT_EQ(remove_stale_temporaries(kWork), 4);
    for (const char* gone : {".qv1.tmp.qvabcdefgh", "..qv1.tmp.record.qvzzzzzzzz",
                             ".f.txt.qvqwertyui", "qv1.tmp", ".qv1.tmp.record"})
        EXPECT_FALSE(dir.exists(gone)) << gone;
    for (const char* kept :
         {".f.txt.qvABCDEFGH", "f.txt.qvabcdefgh", ".f.txt.qvabcdefg", ".held.qvabcdefgh"})
        EXPECT_TRUE(dir.exists(kept)) << kept;

    // A work copy with bytes stays; a record without its copy goes.
    dir.write(kWork, "bytes");
    EXPECT_EQ(remove_stale_temporaries(kWork), 0);
    EXPECT_TRUE(dir.exists(kWork));
    std::filesystem::remove(kWork);
    dir.write(".qv1.tmp.record", "r");
    dir.write(".qv1.tmp.journal", "j");
    EXPECT_EQ(remove_stale_temporaries(kWork), 1);
    EXPECT_FALSE(dir.exists(".qv1.tmp.record"));
    EXPECT_FALSE(dir.exists(".qv1.tmp.journal"));
    ::close(held);
}

// The notes on stderr name real paths: the directory's own bytes (not its
// UTF-8 read as code page 437), control bytes shown harmlessly.
TEST(Notes, NameRealPathsMadeSafe) {
    TempDir dir;
    const std::string sub = "Donn\303\251es/\303\204rger\x1B[2J";
    std::filesystem::create_directories(sub);
    std::filesystem::current_path(sub);
    const std::string top = std::filesystem::canonical(dir.path()).string();
    const std::string real = top + "/Donn\303\251es/\303\204rger\\x1B[2J";
    const std::string want = "qv: ended by a signal; the unsaved edits of " + top +
                             "/Donn\303\251es/f.txt are in " + real +
                             "/qv1.tmp\nqv: to get them back, run qv in " + real +
                             ", open a file for writing (w) and answer r\n";
    EXPECT_EQ(signal_note("../f.txt", kWork), want);
    // A copy kept under another name is not offered back.
    EXPECT_EQ(recovery_hint("qv1.tmp.1"),
              "a write open does not offer " + real +
                  "/qv1.tmp.1 back: copy its bytes where you need them");
}

}  // namespace
}  // namespace qv::test
