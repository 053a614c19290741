// An append to a file in progress, as the fatal-signal handler sees it:
// should SIGTERM, SIGHUP, SIGINT or another signal the program handles end
// it while a block is appended, the handler cuts the file back to the
// length it had before and says so on standard error. All the handler
// needs is set up before the append is armed; it only calls ftruncate and
// write, so it is async-signal-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// Marks an append to fd that began when the file had old_length bytes;
// name (UTF-8) is for the message. Replaces an earlier one.
void arm_append_cut_back(int fd, int64_t old_length, std::string_view name);

// The append is complete on disk, or was undone: nothing to cut back.
void disarm_append_cut_back();

// For signal handlers: cuts an armed append back to its old length (once).
void cut_back_append_on_signal();

// For signal handlers, after the terminal is given back: writes to fd what
// cut_back_append_on_signal did ("" when no append was armed).
void report_append_cut_back(int fd);

}  // namespace qv
