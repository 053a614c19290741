// The notice of a terminal too small for the screen: broken between words,
// within the terminal's size; and the one key that acts meanwhile.
#include "platform/size_notice.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

TEST(SizeNotice, BreaksBetweenWordsWithinTheTerminal) {
    const std::string whole =
        "qv needs a terminal of at least 80x25; this one is 70x20. Please enlarge it. "
        "Until then keys other than F3 (exit) do nothing.";
    EXPECT_EQ(size_notice_lines(70, 20),
              (std::vector<std::string>{
                  "qv needs a terminal of at least 80x25; this one is 70x20. Please",
                  "enlarge it. Until then keys other than F3 (exit) do nothing."}));
    struct {
        int cols, rows;
    } sizes[] = {{79, 25}, {80, 24}, {40, 10}, {20, 30}, {12, 40}, {1, 200}};
    for (const auto& sz : sizes) {
        const auto lines = size_notice_lines(sz.cols, sz.rows);
        const std::string what = std::to_string(sz.cols) + "x" + std::to_string(sz.rows);
        ASSERT_FALSE(lines.empty()) << what;
        EXPECT_LE(lines.size(), static_cast<size_t>(sz.rows)) << what;
        for (const std::string& l : lines) {
            EXPECT_LE(l.size(), static_cast<size_t>(sz.cols)) << what;
            EXPECT_FALSE(l.empty() || l.front() == ' ' || l.back() == ' ') << what;
        }
        // Where every word fits a line, no word is broken.
        std::string text = whole;
        text.replace(text.find("70x20"), 5, what);
        if (sz.cols >= 12) {
            EXPECT_EQ(joined(lines), text) << what;
        }
    }
    // Too few rows: the first lines only.
    EXPECT_EQ(size_notice_lines(20, 2).size(), 2u);
    EXPECT_EQ(size_notice_lines(20, 2)[0], "qv needs a terminal");
    // A word longer than the terminal is wide is cut, not lost.
    EXPECT_EQ(size_notice_lines(4, 100)[1], "need");
    EXPECT_EQ(size_notice_lines(4, 100)[2], "s a");
}

TEST(SizeNotice, OnlyF3Acts) {
    EXPECT_TRUE(acts_while_too_small(ext_key(scan::F3)));
    for (Key k : {plain_key('X'), ext_key(scan::Ins), ext_key(scan::Down), plain_key(61),
                  plain_key(3), plain_key(27), ext_key(scan::F5), ext_key(scan::AltL)})
        EXPECT_FALSE(acts_while_too_small(k)) << k.len << "/" << k.code;
}

}  // namespace
}  // namespace qv
