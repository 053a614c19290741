// The wall clock, for what records and questions say of a time (the
// console's clock_seconds is the editor's own tick clock).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Seconds since the epoch, now.
int64_t wall_clock_seconds();

// A time in seconds since the epoch as local time, formatted with
// strftime's format ("%Y-%m-%d %H:%M"); "" when it cannot be converted.
std::string local_time_text(int64_t seconds, const char* format);

}  // namespace qv
