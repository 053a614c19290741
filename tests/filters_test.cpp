// Display filters: the four built-in tables and apply_filter.
#include "display/filters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv {
namespace {

// Filters a single byte through the table; the count-and-char constructor makes a one-character
// string even for byte 0, which a C string would lose.
std::string one(const std::string& table, int b) {
    return apply_filter(table, std::string(1, static_cast<char>(b)));
}

TEST(Filters, BuiltInTablesEdgeCases) {
    EditorState st;
    build_filter_tables(st);
    ASSERT_EQ(st.filter_current, st.filter_tables[0]);
    struct {
        int table, byte, shown;
    } cases[] = {
        {1, 0, 0},     {1, 1, '.'},   {1, 31, '.'},  {1, 32, ' '},  {1, 127, 127}, {1, 200, 200},
        {1, 255, 255}, {2, 0, 0},     {2, 31, ' '},  {2, 127, 127}, {2, 128, ' '}, {2, 200, ' '},
        {3, 'Z', 'Z'}, {3, 'z', 'z'}, {3, 'A', 'A'}, {3, 'a', 'a'}, {3, '5', ' '}, {3, '@', ' '},
        {3, '[', ' '}, {3, '`', ' '}, {3, '{', ' '}, {4, 200, 'H'}, {4, 201, 'I'}, {4, 202, '.'},
        {4, 64, ' '},  {4, 193, 'A'}, {4, 240, '0'}, {4, 173, '['}, {4, 189, ']'}, {4, 95, '^'},
        {4, 7, 127},   {4, 0, 0},     {4, 255, '.'}, {4, 1, '.'},
    };
    // Tables are numbered from 1 here, so table 4 is filter_tables[3]. Both sides are narrowed to
    // char, so values above 127 such as 200 compare as bytes.
    for (const auto& c : cases)
        EXPECT_EQ(one(st.filter_tables[c.table - 1], c.byte),
                  std::string(1, static_cast<char>(c.shown)))
            << "table " << c.table << " byte " << c.byte;
    for (const auto& t : st.filter_tables) EXPECT_EQ(t.size(), 256u);
}

// Table 4 against the code page 1047 codes that iconv gives for ASCII 32-127.
TEST(Filters, EbcdicTableMatchesIconv) {
    std::ifstream f(std::string(QV_FIXTURES) + "/tables/gen-iconv-ibm1047-ascii32-127.txt");
    ASSERT_TRUE(f.good());
    EditorState st;
    build_filter_tables(st);
    const std::string& t4 = st.filter_tables[3];
    int ascii = 32, code = 0;
    // Indexed by the code itself, hence 256 entries, while t4 is indexed by code - 1.
    std::string placed(256, 0);
    while (f >> code) {
        // Must stop the test, since a code of 0 would index t4 before its start.
        ASSERT_GE(code, 1);
        ASSERT_LE(code, 255);
        // The cast keeps a char above 127 from comparing as negative where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(t4[code - 1]), ascii) << "EBCDIC " << code;
        placed[code] = 1;
        ++ascii;
    }
    // Starting at 32, exactly 96 codes must have been read to end at 128.
    EXPECT_EQ(ascii, 128);
    int dots = 0;
    // Skipping placed codes leaves out the real full stop, so the 159 dots counted are all
    // fillers.
    for (int k = 1; k <= 255; ++k)
        if (!placed[k]) dots += t4[k - 1] == '.';
    EXPECT_EQ(dots, 255 - 96);
}

TEST(Filters, ApplyKeepsLengthZeroAndBytesPastTheTable) {
    // The explicit length is needed because the literal begins with a zero byte.
    const std::string raw("\x00\x01\x02\x03\xff", 5);
    // Byte n takes entry n - 1, so 1, 2, 3 become X, Y, Z; 0 and 255 have no entry and stay.
    EXPECT_EQ(apply_filter("XYZ", raw), std::string("\x00XYZ\xff", 5));
    EXPECT_EQ(apply_filter("", raw), raw);
    EXPECT_EQ(apply_filter("X", std::string("\x01\x01\x00", 3)), std::string("XX\x00", 3));
    EXPECT_EQ(apply_filter("abc", ""), "");
}

}  // namespace
}  // namespace qv
