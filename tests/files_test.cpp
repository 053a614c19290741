// Looking up a user's file name on the case-sensitive file system.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "scenario.h"

namespace qv::test {
namespace {

// The exact name first, else its one match that differs only in the case
// of the letters the upper-casing rule folds, compared character by
// character; otherwise the name as typed.
TEST(LookupName, ExactElseTheOneMatchByCharacters) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string typed;  // UTF-8 (lookup_name) or code page 437 (lookup_answer)
        bool answer;        // typed at a prompt
        std::string path;
    } cases[] = {
        {"exact", {"data.bin", "DATA.BIN"}, "DATA.BIN", false, "DATA.BIN"},
        {"other case", {"data.bin"}, "DATA.BIN", false, "data.bin"},
        {"two matches: none", {"aa.bin", "AA.bin"}, "Aa.bin", false, "Aa.bin"},
        {"e acute", {"\xC3\xA9.bin"}, "\xC3\x89.BIN", false, "\xC3\xA9.bin"},
        {"a umlaut", {"\xC3\xA4.bin"}, "\xC3\x84.bin", false, "\xC3\xA4.bin"},
        {"a grave is no folded letter", {"\xC3\xA0.bin"}, "\xC3\x80.bin", false, "\xC3\x80.bin"},
        {"che is not er",
         {"\xD1\x80\xD0\xB0\xD0\xB9.txt"},
         "\xD1\x87\xD0\xB0\xD0\xB9.txt",
         false,
         "\xD1\x87\xD0\xB0\xD0\xB9.txt"},
        {"ef is not yu", {"\xD1\x8E.txt"}, "\xD1\x84.txt", false, "\xD1\x84.txt"},
        {"a macron is not E caron", {"\xC4\x9A.bin"}, "\xC4\x81.bin", false, "\xC4\x81.bin"},
        {"bytes that are no UTF-8 match exactly", {"a\x8E.bin"}, "A\x84.BIN", false, "A\x84.BIN"},
        {"around a byte that is no UTF-8", {"a\x84.bin"}, "A\x84.BIN", false, "a\x84.bin"},
        {"each directory part",
         {"Sub/\xC3\xA9.bin"},
         "sub/\xC3\x89.BIN",
         false,
         "Sub/\xC3\xA9.bin"},
        {"answer: E acute typed", {"\xC3\xA9.bin"}, "\x90.BIN", true, "\xC3\xA9.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::filesystem::create_directory(d.path() / "Sub");
        for (const auto& f : c.files) d.write(f, "x");
        const FileName found = c.answer ? lookup_answer(c.typed) : lookup_name(c.typed);
        EXPECT_EQ(found.path, c.path);
    }
}

// What the screen and the defaults show for a name: its code page 437
// form, upper-cased (never its UTF-8 bytes folded as if they were letters).
TEST(LookupName, ShownIsTheScreenFormUpperCased) {
    TempDir d;
    EXPECT_EQ(lookup_name("\xC3\xA9.bin").shown, "\x90.BIN");
    EXPECT_EQ(lookup_name("\xD1\x87.txt").shown, "?.TXT");
    EXPECT_EQ(lookup_name("bad\xFF\xFE.bin").shown, "BAD??.BIN");
}

}  // namespace
}  // namespace qv::test
