// The work copy's record and undo journal, the search for edits an earlier
// session left, and the clean-up of what killed sessions leave behind.
#include "platform/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/work_copy.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr const char* kWork = "qv1.tmp";

WorkRecord sample_record() {
    WorkRecord r;
    r.state = WorkState::unsaved;
    r.source_path = "/data/f.txt";
    r.source_name = "F.TXT";
    r.source = FileStamp{2049, 1234567, 100000, 1766400000123456789};
    r.work_dev = 2049;
    r.work_ino = 7654321;
    r.made_at = 1766400000;
    return r;
}

TEST(RecordText, NamesOfAnyBytesComeBackWhole) {
    const std::string names[] = {
        "plain.txt", "with blank and %percent", "line\nbreak\rand\ttab", "\x7f\x01\xff\xe9t\xe9",
        std::string(3000, 'x') + "/long"};
    const WorkState states[] = {WorkState::clean, WorkState::unsaved, WorkState::declined};
    for (const std::string& n : names) {
        for (WorkState s : states) {
            WorkRecord r = sample_record();
            r.state = s;
            r.source_path = "/dir/" + n;
            r.source_name = n;
            std::string text = record_text(r);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << n;
            WorkRecord back;
            ASSERT_TRUE(parse_record(text, back)) << n;
            EXPECT_EQ(back.state, s);
            EXPECT_EQ(back.source_path, r.source_path);
            EXPECT_EQ(back.source_name, n);
            EXPECT_EQ(back.source, r.source);
            EXPECT_EQ(back.work_dev, r.work_dev);
            EXPECT_EQ(back.work_ino, r.work_ino);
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
        good.substr(0, good.size() - 1),         // the last line end missing
        good.substr(0, good.find("source-path")),  // cut short
        with("qv work copy record 1", "qv work copy record 2"),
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
        work = make_work_copy("src.bin", kWork, {}, [&](const FileStamp& s, const FileStamp& c) {
            rec.source = s;
            rec.work_dev = c.dev;
            rec.work_ino = c.ino;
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

TEST_F(Journal, AJournalOfAnotherCopyIsNotUsed) {
    write_edit(log, work, 1, 'A');
    WorkRecord other = rec;
    other.state = WorkState::unsaved;
    other.work_ino += 1;
    work.close();
    end_log(log);
    work.open(kWork, FileHandle::Mode::read_write);
    resume_log(log, kWork, other, work);
    int64_t off;
    EXPECT_FALSE(undo_edit(log, work, off));
    EXPECT_EQ(dir.read(kWork), "0A23456789abcdef");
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

TEST_F(Journal, LeftCopyIsFoundOnlyWithUnsavedEditsAndNoHolder) {
    struct Case {
        const char* name;
        std::function<void(CopySession&)> before;
        bool unsaved, source_exists, source_changed;
    } cases[] = {
        {"unsaved edits", [](CopySession&) {}, true, true, false},
        {"no edits", [](CopySession& j) { set_work_state(j.log, WorkState::clean); }, false, false, false},
        {"declined", [](CopySession& j) { set_work_state(j.log, WorkState::declined); }, false, false,
         false},
        {"source appended to", [](CopySession& j) { j.dir.write("src.bin", "0123456789abcdef+"); },
         true, true, true},
        {"source gone", [](CopySession&) { std::filesystem::remove("src.bin"); }, true, false, false},
        {"record of another copy",
         [](CopySession& j) {
             WorkRecord r = j.log.record;
             r.work_ino += 1;
             write_record(kWork, r);
         },
         false, false, false},
        {"no record", [](CopySession&) { std::filesystem::remove(".qv1.tmp.record"); }, false, false,
         false},
    };
    for (const Case& c : cases) {
        CopySession j;
        write_edit(j.log, j.work, 0, 'X');
        c.before(j);
        j.work.close();  // the session is gone
        LeftCopy left = find_left_copy(kWork);
        EXPECT_EQ(left.unsaved, c.unsaved) << c.name;
        if (!c.unsaved) continue;
        EXPECT_EQ(left.source_exists, c.source_exists) << c.name;
        EXPECT_EQ(left.source_changed, c.source_changed) << c.name;
        EXPECT_EQ(left.length, 16) << c.name;
        EXPECT_EQ(left.record.source_name, "SRC.BIN") << c.name;
        EXPECT_TRUE(left.file.is_open()) << c.name;
    }
}

TEST_F(Journal, ACopyARunningSessionHoldsIsNotOffered) {
    write_edit(log, work, 0, 'X');
    EXPECT_FALSE(find_left_copy(kWork).unsaved);  // this session still holds it
    work.close();
    EXPECT_TRUE(find_left_copy(kWork).unsaved);
}

TEST(StaleTemporaries, OnlyWhatNoSessionHoldsGoes) {
    TempDir dir;
    for (const char* n : {".qv1.tmp.qvabcdefgh", "..qv1.tmp.record.qvzzzzzzzz", ".f.txt.qvqwertyui",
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

}  // namespace
}  // namespace qv::test
