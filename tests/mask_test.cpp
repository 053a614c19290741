// DOS-style masks on Linux names, and names as the screen shows them.
#include "chooser/mask.h"

#include <gtest/gtest.h>

#include "chooser/names.h"

namespace qv {
namespace {

TEST(Mask, WhichNamesAPatternMatches) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        // "*" and "*.*" match every name, with or without an extension.
        {"*", "README", true},
        {"*", "a.b.c", true},
        {"*.*", "README", true},
        {"*.*", "x.txt", true},
        {"*.*", ".profile", true},
        {"*.*", "..", true},
        // Name and extension are matched separately, at the last dot.
        {"*.txt", "a.txt", true},
        {"*.txt", "a.b.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "txt", false},
        {"a*", "abc", true},
        {"a*", "abc.txt", false},
        {"*.b*", "x.bin", true},
        {"*.b*", "b.x", false},
        {"d*.*", "data.bin", true},
        {"*a.*", "data.bin", true},
        {"*a.*", "bin.data", false},
        {"*.", "abc", true},
        {"*.", "abc.", true},
        {"*.", "a.b", false},
        // "?" is exactly one character, also one multi-byte character.
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.t?t", "x.txt", true},
        {"?.txt", "\xC3\xA9.txt", true},
        {"??.txt", "\xC3\xA9.txt", false},
        // Case does not matter, the accented letters of the folding rule included.
        {"*.TXT", "a.txt", true},
        {"DATA.BIN", "data.bin", true},
        {"data.bin", "DATA.BIN", true},
        {"\xC3\xA4*", "\xC3\x84rger", true},  // ä* matches Ärger
        {"x\xC3\xA9", "X\xC3\x89", true},     // xé matches XÉ
        {"\xC3\xA0", "\xC3\x80", false},      // à has no capital in the rule
        // A leading dot belongs to the name; ".*" is every hidden name, as "*"
        // is every name.
        {".*", ".profile", true},
        {"*.profile", ".profile", false},
        {".p*", ".profile", true},
        {".*", ".hidden.txt", true},
        {".*", ".a.b.c", true},
        {".*", "..", true},
        {".*.txt", ".hidden.txt", true},
        {".*.txt", ".hidden", false},
        {".h*", ".hidden.txt", false},
        {".H*.TXT", ".hidden.txt", true},
        {".*", "x.txt", false},
        {"..*", "..x", true},
        // Several stars, backtracking.
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"**.*", "abc", true},
        // A byte that is no UTF-8 is a character of its own.
        {"?", "\xFF", true},
        {"\xFF", "\xFE", false},
        {"?.bin", "\xE6\x97.bin", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(Mask, NamesSplitAtTheirLastDot) {
    struct {
        const char* name;
        const char* base;
        const char* ext;
        bool dot;
    } cases[] = {
        {"a.txt", "a", "txt", true},     {"a.b.txt", "a.b", "txt", true},
        {"README", "README", "", false}, {".profile", ".profile", "", false},
        {".a.b", ".a", "b", true},       {".", ".", "", false},
        {"..", "..", "", false},         {"abc.", "abc", "", true},
    };
    for (const auto& c : cases) {
        NameParts p = split_name(c.name);
        EXPECT_EQ(p.name, c.base) << c.name;
        EXPECT_EQ(p.ext, c.ext) << c.name;
        EXPECT_EQ(p.dot, c.dot) << c.name;
    }
}

TEST(Names, OnTheScreenEveryCharacterTakesOneCodePage437Cell) {
    struct {
        const char* name;
        const char* cells;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9", "caf\x82"},          // é is in the code page
        {"\xE2\x94\x80x", "\xC4x"},          // so is the box line ─
        {"\xE6\x97\xA5.bin", "?.bin"},       // a CJK character is not
        {"a\x01\x1B\x7F", "a\x01\x1B\x7F"},  // control characters show as their glyphs
        {"\xC2\x9B"
         "c",
         "?c"},                   // a C1 control is no glyph
        {"\xFF\xFE", "??"},       // bytes that are no UTF-8
        {"\xC3", "?"},            // a cut sequence
        {"\xE0\x80\xAF", "???"},  // an overlong form
        {"\xE2\x80\xAE"
         "x",
         "?x"},  // a bidi control
    };
    for (const auto& c : cases) EXPECT_EQ(screen_name(c.name), c.cells) << c.name;
    EXPECT_EQ(cut_to_width("abcdef", 6), "abcdef");
    EXPECT_EQ(cut_to_width("abcdefg", 6), "abcde\xAF");
}

}  // namespace
}  // namespace qv
