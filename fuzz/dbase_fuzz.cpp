// Fuzzes the dBASE field layout of the values window: the input is a whole
// file, read only through bounds-checked reads. The header's lengths are
// the file's own claims, so every one may be a lie: the layout must check
// each against the bytes there are (the sanitizers watch the reads), a
// layout it accepts must fit the header and the record, and the lines
// about the field at every offset must fit the window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editing/values.h"
#include "fuzz_check.h"

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    const std::string file(reinterpret_cast<const char*>(data), size);
    const auto len = static_cast<int64_t>(size);
    const qv::FileReader read_bytes = [&](int64_t at, size_t n) {
        check(at >= 0, "reads start inside the file");
        if (at >= len) return std::string();
        return file.substr(static_cast<size_t>(at), n);
    };
    const std::string head = read_bytes(0, static_cast<size_t>(std::min(len, qv::kDbaseHeadMax)));
    const qv::DbaseLayout d = qv::dbase_layout(head, len);
    if (d.problem.empty()) {
        check(d.header_len <= len, "an accepted header lies within the file");
        check(!d.fields.empty(), "an accepted layout has fields");
        int64_t next = 1;
        for (const qv::DbaseField& f : d.fields) {
            check(f.start == next, "fields follow each other after the deletion flag");
            check(f.name.size() <= 11, "a field name has at most 11 bytes");
            next += f.length;
        }
        check(next <= d.record_len, "the fields fit the record");
        check(32 + 32 * static_cast<int64_t>(d.fields.size()) < d.header_len,
              "the descriptors and their end lie within the header");
    }
    // Every offset of a small file, a spread of offsets of a larger one,
    // and the places just past the end.
    const int64_t step = len <= 512 ? 1 : len / 256;
    for (int64_t o = 0; o <= len + 1; o += step) {
        for (const std::string& line : qv::dbase_field_lines(read_bytes, len, o)) {
            check(line.size() <= qv::kValueWidth, "a line fits the window");
            check(line.rfind("field", 0) == 0 || line.rfind("value", 0) == 0 ||
                      line.rfind("record", 0) == 0,
                  "a line says what it is about");
        }
    }
    return 0;
}
