// Scenario tests that walk a whole file with Down and back with Up, as a
// user holding the keys would, and check that no line or record is skipped
// or shown twice across the buffer reloads.
#include <gtest/gtest.h>

#include <random>

#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kStep = 200;  // slower than a beep, so no key is flushed

// A text file of lines of mixed lengths (empty lines, short lines, lines of
// a few hundred bytes), ended by Ctrl-Z; the positions of the line starts.
std::string mixed_text(int lines, std::vector<int64_t>& starts) {
    std::mt19937 rng(7);
    std::string text;
    for (int k = 0; k < lines; ++k) {
        starts.push_back(static_cast<int64_t>(text.size()) + 1);
        int len = k % 37 == 0 ? 0
                              : (k % 53 == 0 ? 300 + static_cast<int>(rng() % 200)
                                             : static_cast<int>(rng() % 70));
        std::string line = "L" + std::to_string(k + 1);
        while (static_cast<int>(line.size()) < len)
            line.push_back(static_cast<char>('a' + rng() % 26));
        if (len == 0) line.clear();
        text += line + "\r\n";
    }
    return text + "\x1A";
}

TEST(WalkWholeFile, TextModeDownAndUpVisitEveryLine) {
    std::vector<int64_t> starts;
    const int lines = 700;
    std::string text = mixed_text(lines, starts);
    Scenario s;
    s.dir.write("t.txt", text);
    s.con.key(plain_key('r'));
    std::vector<int64_t> seen;
    s.con.on_wait = [&] { seen.push_back(s.st().cur_pos); };
    s.con.key(ext_key(scan::Down), kAfterWait);
    for (int k = 2; k < lines; ++k) s.con.key(ext_key(scan::Down), kStep);
    for (int k = 1; k < lines; ++k) s.con.key(ext_key(scan::Up), kStep);
    s.run("t.txt");
    ASSERT_TRUE(s.exhausted);
    // The first two waits are the open question and the first help page;
    // then the first view and one entry per key.
    ASSERT_EQ(seen.size(), static_cast<size_t>(2 * lines + 1));
    seen.erase(seen.begin(), seen.begin() + 2);
    for (int k = 0; k < lines; ++k) ASSERT_EQ(seen[k], starts[k]) << "down, line " << k + 1;
    for (int k = 1; k < lines; ++k)
        ASSERT_EQ(seen[lines - 1 + k], starts[lines - 1 - k]) << "up, line " << lines - k;
}

TEST(WalkWholeFile, RecordModeDownAndUpVisitEveryRecord) {
    const int records = 300;
    std::string bytes;
    for (int k = 0; k < records * 16; ++k) bytes.push_back(static_cast<char>(k / 16 % 200 + 32));
    Scenario s;
    s.dir.write("r.bin", bytes);
    s.con.key(plain_key('r'));
    std::vector<int64_t> recs;
    s.con.on_wait = [&] { recs.push_back(s.st().cur_rec); };
    s.con.key(ext_key(scan::Down), kAfterWait);
    for (int k = 2; k < records; ++k) s.con.key(ext_key(scan::Down), kStep);
    for (int k = 1; k < records; ++k) s.con.key(ext_key(scan::Up), kStep);
    s.run("r.bin");
    ASSERT_TRUE(s.exhausted);
    ASSERT_EQ(recs.size(), static_cast<size_t>(2 * records + 1));
    recs.erase(recs.begin(), recs.begin() + 2);
    for (int k = 0; k < records; ++k) ASSERT_EQ(recs[k], k + 1) << "down";
    for (int k = 1; k < records; ++k) ASSERT_EQ(recs[records - 1 + k], records - k) << "up";
}

}  // namespace
}  // namespace qv::test
