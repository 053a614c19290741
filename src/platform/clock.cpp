/*
 * Reads the wall clock and formats times as local text.
 */
#include "platform/clock.h"

#include <ctime>

namespace qv {

int64_t wall_clock_seconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string local_time_text(int64_t seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) return "";
    char buf[64];
    // Text that does not fit in 64 bytes with its terminator gives 0, hence "".
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace qv
