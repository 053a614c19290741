// Mapped pieces of a file and the SIGBUS guard around reading them.
#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>

namespace qv {
namespace {

// The jump out of a fault in guarded code, and the handler it replaced.
sigjmp_buf* volatile g_fault_jump = nullptr;
struct sigaction g_prev_bus {};
int g_bus_users = 0;

extern "C" void on_mapped_fault(int sig, siginfo_t*, void*) {
    if (g_fault_jump) siglongjmp(*g_fault_jump, 1);
    // Not a read of guarded code: the handler before ours takes it, as the
    // faulting instruction runs again on return.
    sigaction(sig, &g_prev_bus, nullptr);
}

}  // namespace

MappedFile::MappedFile(int fd)
    : fd_(fd), page_(static_cast<size_t>(std::max<long>(sysconf(_SC_PAGESIZE), 1))) {
    if (g_bus_users++ == 0) {
        struct sigaction sa {};
        sa.sa_sigaction = on_mapped_fault;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &g_prev_bus);
    }
}

MappedFile::~MappedFile() {
    unmap();
    if (--g_bus_users == 0) sigaction(SIGBUS, &g_prev_bus, nullptr);
}

const char* MappedFile::map(int64_t offset, size_t len) {
    unmap();
    const size_t delta = static_cast<size_t>(offset) % page_;
    void* m = mmap(nullptr, len + delta, PROT_READ, MAP_SHARED, fd_,
                   offset - static_cast<int64_t>(delta));
    if (m == MAP_FAILED) return nullptr;
    map_ = m;
    map_len_ = len + delta;
    madvise(map_, map_len_, MADV_SEQUENTIAL);
    return static_cast<const char*>(map_) + delta;
}

void MappedFile::unmap() {
    if (map_) munmap(map_, map_len_);
    map_ = nullptr;
}

bool MappedFile::guarded(const std::function<void()>& f) {
    sigjmp_buf env;
    sigjmp_buf* const outer = g_fault_jump;
    if (sigsetjmp(env, 0) != 0) {
        g_fault_jump = outer;
        unmap();
        return false;
    }
    g_fault_jump = &env;
    f();
    g_fault_jump = outer;
    return true;
}

}  // namespace qv
