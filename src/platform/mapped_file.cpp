// Mapped pieces of a file and the SIGBUS guard around reading them.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>

namespace qv {
namespace {

// The jump out of a fault in guarded code, and the handler it replaced.
sigjmp_buf* volatile g_fault_jump = nullptr;
constexpr size_t kMapAlign = size_t{2} << 20;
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
    // From a 2 MiB boundary of the file: the kernel places such a mapping at
    // an address of the same alignment, where a cached folio of 2 MiB is
    // mapped by one entry in one fault instead of 64 KiB per fault.
    // To a 2 MiB boundary as well: a folio cut by the mapping's end would be
    // mapped in small pages, a fault per 64 KiB. Pages past the end of the
    // file may be mapped, never read.
    const size_t align = std::max(kMapAlign, page_);
    const size_t delta = static_cast<size_t>(offset) % align;
    const size_t span = (len + delta + align - 1) / align * align;
    void* m = mmap(nullptr, span, PROT_READ, MAP_SHARED, fd_, offset - static_cast<int64_t>(delta));
    if (m == MAP_FAILED) return nullptr;
    map_ = m;
    map_len_ = span;
    madvise(map_, map_len_, MADV_SEQUENTIAL);
    return static_cast<const char*>(map_) + delta;
}

void MappedFile::unmap() {
    if (map_) munmap(map_, map_len_);
    map_ = nullptr;
}

int64_t MappedFile::faults_touching(const char* p, size_t n) const {
    const int64_t before = thread_page_faults();
    const volatile char* q = p;
    unsigned sum = 0;
    for (size_t i = 0; i < n; i += page_) sum += static_cast<unsigned char>(q[i]);
    (void)sum;
    return thread_page_faults() - before;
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

DataExtent data_extent_from(int fd, int64_t offset, int64_t length) {
    if (offset >= length) return {length, length};
    const off_t start = lseek(fd, offset, SEEK_DATA);
    if (start < 0) {
        // ENXIO: no data at or after offset. Anything else: holes unknown.
        return errno == ENXIO ? DataExtent{length, length} : DataExtent{offset, length};
    }
    if (start >= length) return {length, length};
    const off_t end = lseek(fd, start, SEEK_HOLE);
    return {start, end < 0 || end > length ? length : static_cast<int64_t>(end)};
}

int64_t thread_page_faults() {
    rusage ru{};
    if (getrusage(RUSAGE_THREAD, &ru) != 0) return 0;
    return static_cast<int64_t>(ru.ru_minflt) + static_cast<int64_t>(ru.ru_majflt);
}

void advise_sequential(int fd, bool on) {
    posix_fadvise(fd, 0, 0, on ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_NORMAL);
}

}  // namespace qv
