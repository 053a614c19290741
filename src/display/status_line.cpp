// Status line formatting. Every number is 64-bit so that files of 4 GiB and
// more show true positions; the overflow form keeps wide numbers whole.
#include "display/status_line.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_screen.h"

namespace qv {

namespace {

// Decimal digits of n, with "," between groups of three when asked.
std::string digits_of(int64_t n, bool grouped) {
    bool neg = n < 0;
    uint64_t u = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string d = std::to_string(u);
    if (grouped)
        for (int i = static_cast<int>(d.size()) - 3; i > 0; i -= 3) d.insert(i, 1, ',');
    return neg ? "-" + d : d;
}

// A number right-aligned in width positions, or "%" and the whole number.
std::string number_field(int64_t n, int width, bool grouped) {
    std::string d = digits_of(n, grouped);
    if (static_cast<int>(d.size()) > width) return "%" + d;
    return std::string(width - d.size(), ' ') + d;
}

}  // namespace

std::string format_template(std::string_view t, const std::vector<int64_t>& numbers,
                            const std::vector<std::string>& texts) {
    std::string out;
    size_t ni = 0, ti = 0;
    for (size_t i = 0; i < t.size();) {
        char c = t[i];
        if (c == '_' && i + 1 < t.size()) {
            out += t[i + 1];
            i += 2;
        } else if (c == '#') {
            size_t j = i;
            while (j < t.size() && t[j] == '#') ++j;
            int width = static_cast<int>(j - i);
            bool grouped = j < t.size() && t[j] == ',';
            if (grouped) ++width, ++j;
            out += number_field(ni < numbers.size() ? numbers[ni] : 0, width, grouped);
            ++ni;
            i = j;
        } else if (c == '\\') {
            size_t j = t.find('\\', i + 1);
            if (j == std::string_view::npos) j = i;
            size_t width = j - i + 1;
            std::string s = ti < texts.size() ? texts[ti] : "";
            ++ti;
            s.resize(width, ' ');
            out += s;
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

int byte_at(std::string_view raw, int64_t col) {
    if (col < 1 || col > static_cast<int64_t>(raw.size())) return 0;
    return static_cast<uint8_t>(raw[col - 1]);
}

int int16_at(std::string_view raw, int64_t col) {
    if (col < 1 || col + 1 > static_cast<int64_t>(raw.size())) return 0;
    int v = byte_at(raw, col) + 256 * byte_at(raw, col + 1);
    return v >= 32768 ? v - 65536 : v;
}

int64_t percentage(int64_t cur_pos, int64_t file_len) {
    if (file_len <= 0) return 0;
    __int128 twice = static_cast<__int128>(cur_pos) * 200 + file_len;
    return static_cast<int64_t>(twice / (2 * static_cast<__int128>(file_len)));
}

std::string status_text(const StatusFields& f) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(f.byte_value & 0xFF));
    return format_template(kStatusTemplate, {f.rec, f.col, f.pos, f.byte_value, f.int16_value},
                           {hex});
}

std::string position_text(int64_t cur_pos, int64_t file_len) {
    return format_template(kPercentTemplate, {percentage(cur_pos, file_len)}) +
           " File Length= " + std::to_string(file_len) + " ";
}

RowOne row_one(int64_t cur_pos, int64_t file_len, bool overtype) {
    constexpr int kFirst = 36, kWidth = 8;  // the fields' column, the indicator's width
    const int usual = overtype ? 70 : 71;
    // The column after the field's trailing blank, for fields from kFirst.
    auto after = [&](const std::string& fields) {
        return kFirst + static_cast<int>(fields.size());
    };
    RowOne r{position_text(cur_pos, file_len), usual};
    r.indicator_col = std::max(usual, after(r.fields));
    if (r.indicator_col + kWidth - 1 <= TextScreen::kCols) return r;
    r.fields = format_template(kPercentTemplate, {percentage(cur_pos, file_len)}) +
               " Len= " + std::to_string(file_len) + " ";
    r.indicator_col = std::max(usual, after(r.fields));
    // Blanks up to the indicator, over whatever a longer row left there.
    r.fields.resize(static_cast<size_t>(r.indicator_col - kFirst), ' ');
    return r;
}

std::string row_one_name(std::string_view name) {
    if (name.size() <= kNameColumns) return std::string(name);
    // One column is left blank before the fields.
    const size_t keep = kNameColumns - 1 - 3, head = keep / 2;
    return std::string(name.substr(0, head)) + "..." +
           std::string(name.substr(name.size() - (keep - head))) + " ";
}

int draw_status_rows(EditorState& st, const StatusFields& f) {
    TextScreen& scr = st.screen();
    scr.locate({2, 1});
    scr.print(status_text(f));
    const RowOne r = row_one(f.pos, st.file_len, st.overtype != 0);
    scr.locate({1, 36});
    scr.print(r.fields);
    return r.indicator_col;
}

}  // namespace qv
