#include "editing/block_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "display/copy_mask.h"
#include "platform/aligned_buffer.h"
#include "platform/append_guard.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace qv {
namespace {

// Bytes gathered into one read and one write: 128 pieces of 20000 bytes,
// also a whole number of 4 KiB pages, so that no write ends inside a page.
constexpr int64_t kBatchBytes = 2560000;

[[noreturn]] void fail_errno(int err) {
    throw BlockError{std::strerror(err)};
}

// Out of memory for a buffer is std::bad_alloc, as for any allocation.
void require(const AlignedBuffer& b) {
    if (!b.ok()) throw std::bad_alloc();
}

// The system's reason in a Failure's text ("NAME: reason").
std::string reason_of(const Failure& f) {
    std::string what = f.what();
    size_t colon = what.rfind(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

int64_t next_piece_size(int64_t n, int64_t last, size_t mask_len, bool mask_applies) {
    int64_t s = std::min(last, n);
    if (mask_applies && mask_len > 0) {
        const auto len = static_cast<int64_t>(mask_len);
        s = len * (s / len);
        if (s == 0) s = n;
    }
    return s;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define QV_BYTE_SHUFFLE 1

bool cpu_can_shuffle() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

// Compacts whole 16-byte groups of in, the first at group 0 of the table;
// returns the bytes written to out and sets consumed to the bytes read.
__attribute__((target("ssse3"))) size_t shuffle_groups(const MaskFilter::Group* groups,
                                                       size_t count, const char* in, size_t n,
                                                       char* out, size_t& consumed) {
    size_t i = 0, j = 0, g = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i from =
            _mm_load_si128(reinterpret_cast<const __m128i*>(groups[g].from.data()));
        // Room for all 16: out is never further on than in.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_shuffle_epi8(bytes, from));
        j += groups[g].count;
        if (++g == count) g = 0;
    }
    consumed = i;
    return j;
}
#else
bool cpu_can_shuffle() {
    return false;
}
#endif

// The byte loop from pattern position m (0-based): every byte is stored and
// the output advances only past the kept ones.
size_t filter_bytes(const uint8_t* keep, size_t len, size_t m, const char* in, size_t n,
                    char* out) {
    size_t i = 0, j = 0;
    for (; i < n && m != 0; ++i) {
        out[j] = in[i];
        j += keep[m];
        if (++m == len) m = 0;
    }
    for (; n - i >= len; i += len) {
        for (size_t k = 0; k < len; ++k) {
            out[j] = in[i + k];
            j += keep[k];
        }
    }
    for (size_t k = 0; i < n; ++i, ++k) {
        out[j] = in[i];
        j += keep[k];
    }
    return j;
}

}  // namespace

MaskFilter::MaskFilter(std::string_view mask, bool vector_unit) : applies_(mask_applies(mask)) {
    if (!applies_) return;
    keep_.reserve(mask.size());
    for (char c : mask) keep_.push_back(c == '1' ? 1 : 0);
    if (!vector_unit || !cpu_can_shuffle()) return;
    const size_t len = keep_.size();
    const size_t period = std::lcm(len, size_t{16});
    groups_.resize(period / 16);
    for (size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        group.from.fill(0x80);
        group.count = 0;
        for (size_t i = 0; i < 16; ++i) {
            if (keep_[(16 * g + i) % len]) group.from[group.count++] = static_cast<uint8_t>(i);
        }
    }
}

size_t MaskFilter::filter(const char* in, size_t n, uint64_t first_k, char* out) const {
    if (!applies_) {
        std::memcpy(out, in, n);
        return n;
    }
    const size_t len = keep_.size();
    size_t m = static_cast<size_t>((first_k == 0 ? 0 : first_k - 1) % len);
    size_t i = 0, j = 0;
#ifdef QV_BYTE_SHUFFLE
    if (!groups_.empty()) {
        // Up to the pattern's start by bytes, then whole groups.
        const size_t lead = std::min(n, m == 0 ? 0 : len - m);
        j = filter_bytes(keep_.data(), len, m, in, lead, out);
        i = lead;
        size_t consumed = 0;
        j += shuffle_groups(groups_.data(), groups_.size(), in + i, n - i, out + j, consumed);
        i += consumed;
        m = static_cast<size_t>((static_cast<uint64_t>(first_k == 0 ? 0 : first_k - 1) + i) % len);
    }
#endif
    return j + filter_bytes(keep_.data(), len, m, in + i, n - i, out + j);
}

// The destination's target (a link that cannot be read is taken as it is).
std::string follow_links(const std::string& name) {
    const LinkEnd end = link_end(name);
    if (end.err == ELOOP) fail_errno(ELOOP);
    return end.path;
}

BlockDestination::BlockDestination(const std::string& path, BlockMode mode, std::string_view shown)
    : mode_(mode) {
    if (path.empty()) fail_errno(ENOENT);
    target_ = follow_links(path);
    FileStatus st;
    const int err = status_of_path(target_, st);
    if (err == 0) {
        if (st.directory()) throw BlockError{"it is a directory"};
        if (!st.regular()) throw BlockError{"it is not a regular file"};
        had_file_ = true;
        old_ = st;
        // A write-protected file is not replaced behind its protection,
        // also not by root, whom permissions do not stop.
        if (write_protected(target_)) fail_errno(EACCES);
        if (int e = access_for_writing(target_)) fail_errno(e);
    } else if (err != ENOENT) {
        fail_errno(err);
    }
    if (mode_ == BlockMode::append && had_file_) {
        const int fd = open_fd(target_, open_flag::write_only | open_flag::no_block);
        if (fd < 0) fail_errno(-fd);
        fd_ = fd;
        FileStatus now;
        if (status_of_fd(fd_, now) != 0 || !now.regular()) {
            close_fd(fd_);
            fd_ = -1;
            throw BlockError{"it is not a regular file"};
        }
        start_ = now.size;
        // A signal that ends the program from here until the commit cuts
        // the file back.
        arm_append_cut_back(fd_, start_, shown.empty() ? to_utf8(target_) : std::string(shown));
        return;
    }
    mode_ = BlockMode::overtype;
    FileStatus dir;
    if (int e = status_of_path(dir_of(target_), dir)) {
        if (e == ENOENT || e == ENOTDIR) throw BlockError{"no such directory"};
        fail_errno(e);
    }
    if (!dir.directory()) throw BlockError{"no such directory"};
    try {
        temp_.emplace(create_temp_beside(target_));
    } catch (const Failure& f) {
        throw BlockError{reason_of(f)};
    }
    fd_ = temp_->fd;
}

BlockDestination::~BlockDestination() {
    if (!done_) roll_back();
}

void BlockDestination::commit() {
    if (done_) return;
    if (mode_ == BlockMode::append) {
        if (int err = sync_fd(fd_)) fail_errno(err);
        disarm_append_cut_back();
        close_fd(fd_);
        fd_ = -1;
        done_ = true;
        return;
    }
    // The new file takes the old one's owner and mode (a new name: the mode
    // of a new file), goes to disk and then takes the name, as the save does.
    try {
        publish_synced(*temp_, target_, had_file_ ? &old_ : nullptr);
    } catch (const PublishFailed& f) {
        fail_errno(f.err);
    } catch (const Failure& f) {
        throw BlockError{reason_of(f)};
    }
    done_ = true;
    // The new contents are in place; a directory that cannot be synced
    // changes nothing about that.
    try {
        sync_dir(temp_->dir);
    } catch (const Failure&) {
    }
    close_fd(temp_->release_fd());
    fd_ = -1;
}

bool BlockDestination::roll_back() {
    if (done_) return true;
    done_ = true;
    if (mode_ == BlockMode::overtype) {
        // Dropping the new file removes it (an unnamed one simply vanishes).
        temp_.reset();
        fd_ = -1;
        return true;
    }
    bool ok = truncate_fd(fd_, start_) == 0 && sync_fd(fd_) == 0;
    disarm_append_cut_back();
    close_fd(fd_);
    fd_ = -1;
    return ok;
}

namespace {

constexpr int64_t kHoleBlock = 4096;  // the granule of holes kept in the destination

bool all_zero(const char* p, size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// Writes data[0..len) at offset at of fd, leaving out the whole blocks of
// zero bytes (blocks of the file, kHoleBlock long) from fresh_from on:
// bytes the file never held there, which read as zero when left a hole.
int write_keeping_holes(int fd, const char* data, size_t len, int64_t at, int64_t fresh_from) {
    size_t i = 0, run = 0;  // bytes [run, i) are still to write
    while (i < len) {
        const int64_t pos = at + static_cast<int64_t>(i);
        const size_t block = static_cast<size_t>(kHoleBlock - pos % kHoleBlock);
        if (pos >= fresh_from && pos % kHoleBlock == 0 && len - i >= block &&
            all_zero(data + i, block)) {
            if (int err = write_all_at(fd, data + run, i - run, at + static_cast<int64_t>(run)))
                return err;
            i += block;
            run = i;
            continue;
        }
        i += std::min(block, len - i);
    }
    return write_all_at(fd, data + run, len - run, at + static_cast<int64_t>(run));
}

}  // namespace

int64_t copy_block(const FileHandle& in, int64_t beg, int64_t end, const MaskFilter& mask,
                   int out_fd, int64_t out_off, const BlockCopyHooks& hooks) {
    if (end < beg) return 0;
    const bool masked = mask.applies();
    // A block with holes in it keeps them: its whole blocks of zero bytes
    // are left out where the destination holds nothing yet (past its end),
    // and the destination is lengthened to the copy's end at the close.
    const int64_t limit = std::min(end, in.length());
    const DataExtent first = data_extent_from(in.fd(), beg - 1, limit);
    const bool sparse = beg - 1 < limit && (first.start > beg - 1 || first.end < limit);
    FileStatus out_st;
    const int64_t fresh_from =
        sparse && status_of_fd(out_fd, out_st) == 0 ? std::max(out_st.size, out_off) : INT64_MAX;
    AlignedBuffer buf(static_cast<size_t>(kBatchBytes));
    require(buf);
    std::unique_ptr<AlignedBuffer> out;
    if (masked) {
        out = std::make_unique<AlignedBuffer>(static_cast<size_t>(kBatchBytes));
        require(*out);
    }
    std::vector<int64_t> counts;
    int64_t n = end - beg + 1, r = beg, s = kBlockPiece, written = 0;
    while (n > 0) {
        s = next_piece_size(n, s, mask.length(), masked);
        // Pieces of this size as long as at least one more whole one is left.
        const int64_t pieces = std::max<int64_t>(1, std::min(kBatchBytes / s, n / s));
        const int64_t bytes = pieces * s;
        size_t got = 0;
        try {
            got = in.read_into(r - 1, buf.data(), static_cast<size_t>(bytes));
        } catch (const Failure& f) {
            throw BlockError{std::string("reading ") + f.what()};
        }
        counts.clear();
        const char* data = buf.data();
        size_t len = got;
        if (masked) {
            len = 0;
            for (int64_t k = 0; k < pieces; ++k) {
                const int64_t at = k * s;
                const int64_t avail = std::clamp<int64_t>(static_cast<int64_t>(got) - at, 0, s);
                const size_t c =
                    mask.filter(buf.data() + at, static_cast<size_t>(avail),
                                static_cast<uint64_t>(r - beg + at + 1), out->data() + len);
                len += c;
                counts.push_back(static_cast<int64_t>(c));
            }
            data = out->data();
        } else {
            for (int64_t k = 0; k < pieces; ++k)
                counts.push_back(std::clamp<int64_t>(static_cast<int64_t>(got) - k * s, 0, s));
        }
        if (int err = write_keeping_holes(out_fd, data, len, out_off + written, fresh_from))
            fail_errno(err);
        // Past the true end of the file the remaining pieces read nothing:
        // their progress lines would all repeat the last one.
        const bool ends = n == bytes || static_cast<int64_t>(got) < bytes;
        for (size_t k = 0; k < counts.size(); ++k) {
            written += counts[k];
            if (hooks.piece_done) hooks.piece_done(written, ends && k + 1 == counts.size());
        }
        if (hooks.batch_done) hooks.batch_done();
        n -= bytes;
        r += bytes;
        if (ends) break;
    }
    // Zero bytes left out at the end are there once the file reaches them.
    if (fresh_from != INT64_MAX && out_off + written > fresh_from) {
        FileStatus now;
        if (int err = status_of_fd(out_fd, now)) fail_errno(err);
        if (now.size < out_off + written)
            if (int err = truncate_fd(out_fd, out_off + written)) fail_errno(err);
    }
    return written;
}

}  // namespace qv
