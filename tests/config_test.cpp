/*
 * Checks the configuration from its smallest part upwards: the value of one item, the splitting of
 * a text into items, the colours a text sets in an EditorState, and at last the reading of qv.cnf.
 * A setting that is absent or has an empty value leaves the default colour in place.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/startup.h"
#include "scenario.h"

namespace qv {
namespace {

TEST(ConfigValue, KeyMustStandAtTheStartOfTheItem) {
    struct Case {
        const char* item;
        const char* key;
        // "old" is the fallback handed to config_value, so it means the key was not found, whereas
        // "" means it was found with nothing behind it. A value ends at the first blank:
        // "c.vorne=14 c.hinten=1" gives "14".
        const char* expected;
    } cases[] = {
        {"c.vorne=14", "c.vorne=", "14"},
        {"C.VORNE=3", "c.vorne=", "3"},
        {"c.vorne=", "c.vorne=", ""},
        {"c.vorne=14 c.hinten=1", "c.hinten=", "old"},
        {"c.vorne=14 c.hinten=1", "c.vorne=", "14"},
        {"x c.vorne=14", "c.vorne=", "old"},
        {"", "c.vorne=", "old"},
        {"marke vorne=9", "marke vorne=", "9"},
        {"markevorne=9", "marke vorne=", "old"},
        {"c.hinten=1 word", "c.hinten=", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config_value(c.item, c.key, "old"), c.expected) << c.item << " / " << c.key;
    }
}

TEST(ConfigItems, CommasLineEndsQuotesAndBlanks) {
    EXPECT_EQ(config_items("a,  b\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // Quotes protect the comma and are themselves removed.
    EXPECT_EQ(config_items("  \"x, y\" ,z"), (std::vector<std::string>{"x, y", "z"}));
    // A tab is dropped without splitting the item.
    EXPECT_EQ(config_items("a\tb,c"), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(config_items("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    // Blank lines yield empty items, but a line end after the last item adds none.
    EXPECT_EQ(config_items("\r\n\r\nq"), (std::vector<std::string>{"", "", "q"}));
}

TEST(ApplyConfig, SetsTheFiveColours) {
    struct Case {
        const char* text;
        // The row with empty text shows the defaults 0, 7, 4, 10, 1. Text that is no number gives
        // 0, as for "c.hinten=x", and a later item overrides an earlier one.
        int fg, bg, mfg, mbg, cmd;
    } cases[] = {
        {"", 0, 7, 4, 10, 1},
        {"c.vorne=14,  c.hinten=1 word\r\n", 14, 1, 4, 10, 1},
        {"c.vorne=14 c.hinten=1\r\n", 14, 7, 4, 10, 1},
        {"marke vorne=2\r\nmarke hinten=&H3\r\nc.command=9\r\n", 0, 7, 2, 3, 9},
        {"c.hinten=x\r\n", 0, 0, 4, 10, 1},
        {"c.vorne=\r\n", 0, 7, 4, 10, 1},
        {"c.vorne=1E1\r\nc.vorne=12", 12, 7, 4, 10, 1},
        {"C.VORNE=5\n", 5, 7, 4, 10, 1},
        {"  c.vorne=6", 6, 7, 4, 10, 1},
        {"c.vorne=99", 99, 7, 4, 10, 1},
        // Too large for any number: as invalid as a large one, never 0.
        {"c.vorne=1E30", INT_MAX, 7, 4, 10, 1},
        {"c.vorne=1E309", INT_MAX, 7, 4, 10, 1},
        {"c.hinten=-1E400", 0, INT_MIN, 4, 10, 1},
        {"c.vorne=1E-400", 0, 7, 4, 10, 1},
    };
    for (const auto& c : cases) {
        // A new state for each row, so that colours the text leaves out show their defaults.
        EditorState st;
        apply_config_text(st, c.text);
        EXPECT_EQ(st.color_fg, c.fg) << c.text;
        EXPECT_EQ(st.color_bg, c.bg) << c.text;
        EXPECT_EQ(st.mark_fg, c.mfg) << c.text;
        EXPECT_EQ(st.mark_bg, c.mbg) << c.text;
        EXPECT_EQ(st.command_color, c.cmd) << c.text;
    }
}

// One state goes through all three reads; the final 3 proves that qv.cnf is really read, which the
// unchanged 7 alone could not.
TEST(ReadConfig, EmptyOrMissingFileKeepsTheDefaults) {
    test::TempDir dir;
    EditorState st;
    read_config(st);
    EXPECT_EQ(st.color_bg, 7);
    dir.write("qv.cnf", "");
    read_config(st);
    EXPECT_EQ(st.color_bg, 7);
    dir.write("qv.cnf", "c.hinten=3\r\n");
    read_config(st);
    EXPECT_EQ(st.color_bg, 3);
}

}  // namespace
}  // namespace qv
