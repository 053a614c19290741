// The values window. It stands over rows 3 to 23 (the file name and the
// status line stay in sight), drawn like the file chooser's window: a
// snapshot of the screen, a frame, the text, and the snapshot put back.
// Every value is read from the work file itself, so a value may take bytes
// of the next record, and an edit made a moment ago is seen.
#include "editing/values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "chooser/screens.h"
#include "core/failure.h"
#include "platform/files.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

// The text starts in column 5 and takes 72 columns, so it ends in column 76 and column 77 stays
// blank before the edge in column 78.
constexpr int kTop = 3, kLeft = 3, kRight = 78;
constexpr int kTextCol = kLeft + 2;         // one blank inside the frame
constexpr size_t kTextWidth = kValueWidth;  // 72 columns, one blank before the edge
// The widths leave room for the longest number: a float64 takes at most 24 characters, as in
// -1.7976931348623157e+308, so a value row needs at most 10 + 26 + 24 = 60 of the 72 columns.
constexpr size_t kLabelWidth = 10, kColumnWidth = 26;
constexpr int kNormal = 7, kBright = 15, kBack = 0;
constexpr size_t kMaxLines = 23 - kTop - 1;  // rows 4 to 22 inside the frame

// The bytes as an unsigned number, the first byte lowest (little) or
// highest (big).
uint64_t unsigned_value(std::string_view b, bool little) {
    // At most 8 bytes fit; with more, the first ones taken in would be shifted out at the top. The
    // bytes 01 02 give 0x0201 = 513 when little and 0x0102 = 258 when big.
    uint64_t v = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const auto byte = static_cast<uint8_t>(b[little ? b.size() - 1 - i : i]);
        v = (v << 8) | byte;
    }
    return v;
}

// The unsigned number of n bytes read as two's complement.
int64_t signed_value(uint64_t v, size_t n) {
    // Fills the bits above the n bytes with ones when the top bit is set: 0xFF with n = 1 becomes
    // -1, 0x7F stays 127. With n = 8 there is nothing to fill, and a shift by 64 would be
    // undefined.
    if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);
    return static_cast<int64_t>(v);
}

// Only lengthens: a text as wide as its column or wider comes back whole, with no blank after it.
std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// A position with a "," between every group of three digits.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    // The leading group takes what is left over from the threes: 1234567 has 7 digits, so first is
    // 1 and commas go in before indexes 1 and 4, giving 1,234,567.
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i >= first && (i - first) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The shortest digits that read back as the value: written out in full
// from 1e-4 up to where the type's precision ends (1e9 for float32, 1e16
// for float64), with an exponent beyond, so that no digit is shown that the
// value does not hold.
template <typename F>
std::string shortest(F v) {
    // NaN and the infinities have no exponent to parse, so they leave before the search for 'e'.
    // The sign of a NaN needs signbit, since a NaN compares false with 0.
    if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    // The exponent is taken from the text itself, so it belongs to the digits that are shown. A
    // float64 of 0.0001 has -4 and is written out; 0.00001 has -5 and stays 1e-05.
    const int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
    const int full_below = sizeof(F) == 4 ? 9 : 16;
    if (v == 0 || exp < -4 || exp >= full_below)
        return v == 0 ? (std::signbit(v) ? "-0" : "0") : sci;
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// The integer rows of one width: unsigned then signed, both byte orders.
void add_integers(std::vector<ValueRow>& rows, std::string_view bytes, size_t n) {
    const std::string bits = std::to_string(8 * n);
    ValueRow u{"uint" + bits, "", ""}, s{"int" + bits, "", ""};
    // Both rows are added even when the bytes run out, so the window keeps the same rows near the
    // end of the file.
    if (bytes.size() >= n) {
        const std::string_view b = bytes.substr(0, n);
        const uint64_t le = unsigned_value(b, true), be = unsigned_value(b, false);
        u.little = std::to_string(le);
        s.little = std::to_string(signed_value(le, n));
        if (n > 1) {
            u.big = std::to_string(be);
            s.big = std::to_string(signed_value(be, n));
        }
    }
    rows.push_back(u);
    rows.push_back(s);
}

// bit_cast takes the bit pattern over without converting the number. The cast to 32 bits loses
// nothing as long as v was made from 4 bytes.
std::string float32_of(uint64_t v) {
    return float_text(std::bit_cast<float>(static_cast<uint32_t>(v)));
}
std::string float64_of(uint64_t v) {
    return float_text(std::bit_cast<double>(v));
}

// Needs at + 1 to lie inside b. Going through uint8_t keeps a byte of 128 or more from being
// sign-extended.
uint16_t le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}

// A letter not listed gets no explanation; dbase_field_lines still shows the letter itself.
std::string type_name(char t) {
    switch (t) {
        case 'C':
            return " (character)";
        case 'N':
            return " (numeric)";
        case 'D':
            return " (date)";
        case 'L':
            return " (logical)";
        case 'M':
            return " (memo)";
        case 'F':
            return " (float)";
        default:
            return "";
    }
}

}  // namespace

std::vector<std::string> dbase_field_lines(const FileReader& read_bytes, int64_t file_len,
                                           int64_t o) {
    const std::string label = pad("field", kLabelWidth);
    const DbaseLayout d = dbase_layout(
        read_bytes(0, static_cast<size_t>(std::min(file_len, kDbaseHeadMax))), file_len);
    // An empty problem also means a record length of at least 1, since dbase_layout counts the
    // deletion flag among the bytes a record must hold. The divisions below rely on that.
    if (!d.problem.empty()) return {label + "no field layout: " + d.problem};
    if (o < 0 || o >= file_len) return {label + "none: past the end of the file"};
    if (o < d.header_len) return {label + "none: the cursor is in the file header"};
    // With a 65-byte header and 20-byte records, offset 110 lies 45 bytes into the records: rec is
    // 2, shown as record 3, within is 5, and the record starts at offset 105.
    const int64_t rec = (o - d.header_len) / d.record_len;
    const int64_t within = (o - d.header_len) % d.record_len;
    const int64_t rec_start = d.header_len + rec * d.record_len;
    const std::string rec_no = "record " + grouped(rec + 1);
    if (rec_start + d.record_len > file_len) {
        // Byte 26 counts as the end mark only as the file's last byte and where a record would
        // begin; further into an unfinished record it is part of that record.
        const std::string at = read_bytes(o, 1);
        if (within == 0 && o == file_len - 1 && at == "\x1A")
            return {label + "none: the end-of-file mark (byte 26) after the records"};
        return {label + "none: " + rec_no + " is cut short by the end of the file"};
    }
    const std::string record = read_bytes(rec_start, static_cast<size_t>(d.record_len));
    // The reader may return fewer bytes than asked for, while the flag and the field value below
    // are taken from fixed offsets in the record.
    if (static_cast<int64_t>(record.size()) < d.record_len)
        return {label + "none: " + rec_no + " could not be read whole"};
    const std::string deleted = record[0] == '*' ? ", marked deleted (*)" : ", not marked deleted";
    std::vector<std::string> out;
    if (within == 0) {
        out.push_back(label + "none: the deletion flag of the record");
    } else {
        // Fields follow one another without gaps from offset 1, so at most one holds the byte, and
        // a field of length 0 holds none. Bytes after the last field, where the record is longer
        // than its fields, match nothing.
        const auto f = std::find_if(d.fields.begin(), d.fields.end(), [&](const DbaseField& f) {
            return f.start <= within && within < f.start + f.length;
        });
        if (f == d.fields.end()) {
            out.push_back(label + "none: no field holds this byte of the record");
        } else {
            // At its longest, with an 11-byte name, "(character)" and two three-digit numbers,
            // this line takes 70 columns and needs no cut.
            out.push_back(label + f->name + "   type " + std::string(1, f->type) +
                          type_name(f->type) + "   length " + std::to_string(f->length) +
                          "   decimals " + std::to_string(f->decimals));
            const std::string value =
                record.substr(static_cast<size_t>(f->start), static_cast<size_t>(f->length));
            // Label and quotes take 12 columns, so a value of 60 bytes just fits; one of 61 loses
            // its last byte and the closing quote to the mark.
            std::string shown = pad("value", kLabelWidth) + '"' + value + '"';
            // Cut to the window, "»" marking the cut.
            if (shown.size() > kValueWidth) shown = shown.substr(0, kValueWidth - 1) + "\xAF";
            out.push_back(shown);
        }
    }
    out.push_back(pad("record", kLabelWidth) + grouped(rec + 1) + deleted);
    return out;
}

namespace {

// The text lines of the window.
std::vector<std::string> window_lines(EditorState& st) {
    // cur_pos counts from 1, file offsets from 0.
    const int64_t o = st.cur_pos - 1;
    std::vector<std::string> lines;
    std::string bytes;
    std::string trouble;
    try {
        // Outside the file nothing is read and bytes stays empty, which leaves the value texts
        // blank. A failed read does the same, and its reason gets a line of its own.
        if (o >= 0 && o < st.file_len) bytes = st.work_file->read_at(o, 8);
    } catch (const Failure& f) {
        trouble = std::string("the file cannot be read here: ") + f.what();
    }
    std::string title = "Values at position " + grouped(st.cur_pos);
    if (o >= st.file_len)
        title += ", past the end of the file (" + grouped(st.file_len) + " bytes)";
    else
        title += " of " + grouped(st.file_len);
    lines.push_back(title);
    lines.push_back(pad("", kLabelWidth) + pad("little-endian", kColumnWidth) + "big-endian");
    for (const ValueRow& r : value_rows(bytes))
        lines.push_back(pad(r.label, kLabelWidth) + pad(r.little, kColumnWidth) + r.big);
    if (!trouble.empty()) lines.push_back(trouble);
    if (st.dbase_file) {
        lines.emplace_back();
        // A failed read leaves no half-made field lines, since they are added only after
        // dbase_field_lines has returned them all.
        try {
            const FileReader read_bytes = [&](int64_t at, size_t n) {
                return st.work_file->read_at(at, n);
            };
            for (std::string& l : dbase_field_lines(read_bytes, st.file_len, o))
                lines.push_back(std::move(l));
        } catch (const Failure& f) {
            lines.push_back(pad("field", kLabelWidth) + "the header cannot be read: " + f.what());
        }
    }
    lines.emplace_back();
    lines.push_back("press any key to return to the editor");
    // The frame ends at row 23 at the latest: where a failure added a line,
    // the blank lines give way first.
    while (lines.size() > kMaxLines) {
        // A full dBASE window just fits: title, heading, 11 value rows, a blank, 3 field lines, a
        // blank and the key hint make 19. A read failure makes it 20 and costs the first blank.
        auto blank = std::find(lines.begin(), lines.end(), std::string());
        if (blank == lines.end()) break;
        lines.erase(blank);
    }
    return lines;
}

}  // namespace

std::string float_text(double v) {
    return shortest(v);
}
// Kept apart from the double version so that the digits are the shortest for a float: 0.1f gives
// 0.1, where widening it first would give 0.10000000149011612.
std::string float_text(float v) {
    return shortest(v);
}

std::vector<ValueRow> value_rows(std::string_view bytes) {
    // unsigned_value holds no more than 8 bytes, and the float64 rows below pass on all of bytes.
    bytes = bytes.substr(0, std::min<size_t>(bytes.size(), 8));
    std::vector<ValueRow> rows;
    for (size_t n : {1, 2, 4, 8}) add_integers(rows, bytes, n);
    ValueRow f32{"float32", "", ""}, f64{"float64", "", ""};
    if (bytes.size() >= 4) {
        f32.little = float32_of(unsigned_value(bytes.substr(0, 4), true));
        f32.big = float32_of(unsigned_value(bytes.substr(0, 4), false));
    }
    if (bytes.size() >= 8) {
        f64.little = float64_of(unsigned_value(bytes, true));
        f64.big = float64_of(unsigned_value(bytes, false));
    }
    rows.push_back(f32);
    rows.push_back(f64);
    ValueRow bin{"binary", "", ""};
    if (!bytes.empty()) {
        const auto b = static_cast<uint8_t>(bytes[0]);
        // Highest bit first: byte 5 becomes 00000101.
        for (int bit = 7; bit >= 0; --bit) bin.little += (b >> bit) & 1 ? '1' : '0';
    }
    rows.push_back(bin);
    return rows;
}

DbaseLayout dbase_layout(std::string_view head, int64_t file_len) {
    DbaseLayout d;
    if (head.size() < 32) {
        d.problem = "file shorter than a dBASE header";
        return d;
    }
    d.header_len = le16(head, 8);
    d.record_len = le16(head, 10);
    // The loop below indexes head up to header_len - 1, so the header must fit the bytes at hand
    // as well as the file.
    if (d.header_len > file_len || d.header_len > static_cast<int64_t>(head.size())) {
        d.problem = "header of " + grouped(d.header_len) + " bytes, file of " + grouped(file_len);
        return d;
    }
    int64_t at = 32;
    bool ended = false;
    int64_t used = 1;  // the deletion flag
    while (at < d.header_len) {
        if (head[static_cast<size_t>(at)] == '\r') {
            ended = true;
            break;
        }
        // Comes after the test for byte 13, which may stand with fewer than 32 bytes left. From
        // here on the whole descriptor lies inside head.
        if (at + 32 > d.header_len) {
            d.problem = "a field descriptor runs past the header";
            return d;
        }
        const std::string_view desc = head.substr(static_cast<size_t>(at), 32);
        DbaseField f;
        // find gives npos for a name that fills its 11 bytes; min then stops it before the type
        // letter at offset 11.
        f.name = std::string(desc.substr(0, std::min<size_t>(desc.find('\0'), 11)));
        f.type = desc[11];
        f.length = static_cast<uint8_t>(desc[16]);
        f.decimals = static_cast<uint8_t>(desc[17]);
        // Starts are summed from the lengths: fields of 10 and 5 bytes start at 1 and 11 and leave
        // used at 16, the least record length accepted below.
        f.start = used;
        used += f.length;
        d.fields.push_back(std::move(f));
        at += 32;
    }
    // fields may hold entries although a problem is set, so callers must look at problem first.
    if (!ended) {
        d.problem = "no byte 13 ends the field descriptors";
    } else if (d.fields.empty()) {
        d.problem = "the header names no fields";
    } else if (used > d.record_len) {
        d.problem = "fields of " + grouped(used) + " bytes, records of " + grouped(d.record_len);
    }
    return d;
}

void values_window(EditorState& st) {
    TextScreen& scr = st.screen();
    const std::vector<std::string> lines = window_lines(st);
    // Taken before the frame is drawn, so that the untouched view is what comes back.
    const Snapshot snap = screen_save(st);
    const bool cursor_was = scr.cursor_visible();
    // The 15 lines of a file not opened as dBASE put the lower edge on row 3 + 15 + 1 = 19; 19
    // lines reach row 23.
    const int bottom = std::min(kTop + static_cast<int>(lines.size()) + 1, 23);
    scr.set_color(kNormal, kBack);
    draw_frame(st, kTop, kLeft, bottom, kRight);
    scr.set_cursor_visible(false);
    for (size_t i = 0; i < lines.size() && kTop + 1 + static_cast<int>(i) < bottom; ++i) {
        scr.set_color(i == 0 ? kBright : kNormal, kBack);
        scr.locate({kTop + 1 + static_cast<int>(i), kTextCol});
        // Failure texts can be of any length, so the cut here keeps them off the frame.
        scr.print(std::string_view(lines[i]).substr(0, kTextWidth));
    }
    st.console->wait_key(-1);
    screen_restore(st, snap);
    scr.set_cursor_visible(cursor_was);
    consume_key(st);
}

}  // namespace qv
