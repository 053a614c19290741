/*
 * Prepares everything a signal handler needs to truncate a half-finished append and say so. Arming
 * fills the shared g_append with the descriptor, the old length and both finished messages, since
 * building strings inside a handler is not async-signal-safe. The handler has to cut back before
 * it reports, because the report goes by the outcome that the cut recorded.
 */
#include "platform/append_guard.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace qv {
namespace {

enum Outcome : int { none, cut_back, cut_failed };

struct AppendGuard {
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t outcome = none;
    int fd = -1;
    int64_t old_length = 0;
    // The two messages, written when the append is armed.
    char done[768]{};
    size_t done_len = 0;
    char failed[768]{};
    size_t failed_len = 0;
};
AppendGuard g_append;

// Copies text into a message buffer, cut to its size.
size_t put_message(char* buf, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size);
    std::memcpy(buf, text.data(), n);
    return n;
}

}  // namespace

void arm_append_cut_back(int fd, int64_t old_length, std::string_view name) {
    // Disarmed while the fields change, so a signal midway cannot pair a new descriptor with an
    // old length; the fences keep the compiler from moving those writes across the flag.
    g_append.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::string head =
        "qv: ended by a signal while a block was appended to " + std::string(name) + "; ";
    const std::string len = std::to_string(old_length);
    g_append.done_len =
        put_message(g_append.done, sizeof g_append.done,
                    head + "it was cut back to its old length (" + len + " bytes)\n");
    g_append.failed_len = put_message(g_append.failed, sizeof g_append.failed,
                                      head + "it could not be cut back to its old length (" + len +
                                          " bytes) and holds part of the block\n");
    g_append.fd = fd;
    g_append.old_length = old_length;
    g_append.outcome = none;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_append.armed = 1;
}

void disarm_append_cut_back() {
    g_append.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void cut_back_append_on_signal() {
    if (!g_append.armed) return;
    // Cleared first, so a second call returns at once and leaves the outcome alone.
    g_append.armed = 0;
    // The interrupted code may still have to read its own errno.
    const int saved_errno = errno;
    bool ok = ::ftruncate(g_append.fd, g_append.old_length) == 0;
    // EINVAL means the descriptor cannot be synced at all; the truncation itself still counts as
    // done.
    if (ok) ok = ::fsync(g_append.fd) == 0 || errno == EINVAL;
    g_append.outcome = ok ? cut_back : cut_failed;
    errno = saved_errno;
}

void report_append_cut_back(int fd) {
    const int saved_errno = errno;
    if (g_append.outcome == cut_back) (void)write_all(fd, g_append.done, g_append.done_len);
    if (g_append.outcome == cut_failed) (void)write_all(fd, g_append.failed, g_append.failed_len);
    errno = saved_errno;
}

}  // namespace qv
