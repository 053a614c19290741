// Display filters: four built-in 256-entry tables, made at compile time.
// Character k (1-based) of a table is what is drawn for byte value k, so
// string index k-1 belongs to byte k; byte 0 is never translated and the
// 256th character is never used.
#include "display/filters.h"

#include <array>
#include <cstdint>

namespace qv {

namespace {

using Table = std::array<char, 256>;

// EBCDIC (IBM code page 1047) code of each ASCII character from the blank
// (32) to DEL (127), in ASCII order.
constexpr std::array<uint8_t, 96> kEbcdic1047 = {
    64,  90,  127, 123, 91,  108, 80,  125, 77,  93,  92,  78,  107, 96,  75,  97,   // ' '..'/'
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 122, 94,  76,  126, 110, 111,  // '0'..'?'
    124, 193, 194, 195, 196, 197, 198, 199, 200, 201, 209, 210, 211, 212, 213, 214,  // '@'..'O'
    215, 216, 217, 226, 227, 228, 229, 230, 231, 232, 233, 173, 224, 189, 95,  109,  // 'P'..'_'
    121, 129, 130, 131, 132, 133, 134, 135, 136, 137, 145, 146, 147, 148, 149, 150,  // '`'..'o'
    151, 152, 153, 162, 163, 164, 165, 166, 167, 168, 169, 192, 79,  208, 161, 7,    // 'p'..DEL
};

// A table where byte values low..high show themselves and all others the fill.
constexpr Table identity_range(char fill, int low, int high) {
    Table t{};
    for (int k = 1; k <= 256; ++k) t[k - 1] = (k >= low && k <= high) ? static_cast<char>(k) : fill;
    return t;
}

// Table 3: only the letters A-Z and a-z show themselves.
constexpr Table letters_only() {
    Table t = identity_range(' ', 65, 90);
    for (int k = 97; k <= 122; ++k) t[k - 1] = static_cast<char>(k);
    return t;
}

// Table 4: each ASCII character placed at the position of its EBCDIC code.
constexpr Table ebcdic_to_ascii() {
    Table t = identity_range('.', 0, -1);
    for (int c = 32; c <= 127; ++c) t[kEbcdic1047[c - 32] - 1] = static_cast<char>(c);
    return t;
}

constexpr std::array<Table, 4> kTables = {
    identity_range('.', 32, 255),
    identity_range(' ', 32, 127),
    letters_only(),
    ebcdic_to_ascii(),
};

static_assert(kTables[3][193 - 1] == 'A' && kTables[3][64 - 1] == ' ' && kTables[3][7 - 1] == 127);
static_assert(kTables[0][31 - 1] == '.' && kTables[0][255 - 1] == static_cast<char>(255));

}  // namespace

void build_filter_tables(EditorState& st) {
    for (size_t i = 0; i < kTables.size(); ++i)
        st.filter_tables[i] = std::string(kTables[i].begin(), kTables[i].end());
    st.filter_current = st.filter_tables[0];
}

std::string apply_filter(const std::string& table, std::string_view raw) {
    std::string out(raw);
    for (char& ch : out) {
        auto b = static_cast<uint8_t>(ch);
        if (b != 0 && b <= table.size()) ch = table[b - 1];
    }
    return out;
}

}  // namespace qv
