// The copy behind Alt+W: a block of the work file (1-based positions beg to
// end, both included) goes to a destination file in pieces of at most 20000
// bytes, through the copy mask. A piece is a whole multiple of the mask's
// length while the mask applies, so the mask pattern runs on across pieces.
// Reads and writes gather several whole pieces into one system call; the
// progress callback still hears of every piece, in order, with the count of
// bytes written so far.
//
// The destination is replaced or appended to safely: "overtype" writes into
// a new file in the destination's directory, syncs it and renames it over
// the name at the end (an existing file keeps its mode; a symlinked name is
// written through to its target); "append" remembers the old length and
// cuts the file back to it when the copy fails. Until commit() succeeds the
// old destination is as it was.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/temp_file.h"

namespace qv {

constexpr int64_t kBlockPiece = 20000;  // bytes of one piece at most

// The size of the next piece when n bytes are still to copy and the last
// piece had `last` bytes (20000 for the first): never more than n or last;
// with a mask of length mask_len that applies, a whole multiple of it, or n
// when less than one mask length is left.
int64_t next_piece_size(int64_t n, int64_t last, size_t mask_len, bool mask_applies);

// The copy mask prepared for fast filtering. Where the processor can
// shuffle bytes (SSSE3), 16 bytes are compacted at a time with a table of
// the pattern's 16-byte groups; elsewhere one byte at a time, without a
// branch on the data.
class MaskFilter {
  public:
    // vector_unit false keeps to the byte loop (to compare the two).
    explicit MaskFilter(std::string_view mask, bool vector_unit = true);
    bool applies() const { return applies_; }
    size_t length() const { return keep_.size(); }
    bool vectored() const { return !groups_.empty(); }
    // Writes to out the bytes of in[0..n) that pass, where in[0] is byte
    // first_k (1-based) of the block; returns how many passed. out needs
    // room for n bytes and may not overlap in.
    size_t filter(const char* in, size_t n, uint64_t first_k, char* out) const;

    // Sixteen bytes of the pattern: where each kept byte comes from, in
    // order (0x80 for none), and how many are kept.
    struct Group {
        alignas(16) std::array<uint8_t, 16> from;
        size_t count;
    };

  private:
    bool applies_ = false;
    std::vector<uint8_t> keep_;  // 1 where the mask keeps the byte
    std::vector<Group> groups_;  // lcm(length, 16) / 16 groups from the pattern's start
};

// Why a block write failed, for the message area.
struct BlockError {
    std::string reason;
};

enum class BlockMode { overtype, append };

// The destination of one block write.
class BlockDestination {
  public:
    // Opens path for the copy (path as looked up from the typed name).
    // Throws BlockError when it exists and is no regular file, cannot be
    // written, or the new file cannot be made. An append is armed for the
    // fatal-signal handler (append_guard.h) until it is committed or rolled
    // back; shown (UTF-8) names the file in the handler's message.
    BlockDestination(const std::string& path, BlockMode mode, std::string_view shown = {});
    ~BlockDestination();
    BlockDestination(const BlockDestination&) = delete;
    BlockDestination& operator=(const BlockDestination&) = delete;

    int fd() const { return fd_; }
    // File offset where the block's first byte goes.
    int64_t start() const { return start_; }
    // The file name the bytes go to (the target of a symlinked name).
    const std::string& target() const { return target_; }
    // Makes the written bytes the destination's contents, on disk. Throws
    // BlockError; the old destination stays as it was then.
    void commit();
    // Undoes what was written (also done by the destructor until commit).
    // False when an appended file could not be cut back to its length.
    bool roll_back();

  private:
    BlockMode mode_;
    std::string target_;
    int fd_ = -1;
    int64_t start_ = 0;
    bool done_ = false;
    std::optional<TempFile> temp_;  // the new file of an overtype
    bool had_file_ = false;
    FileStatus old_;  // the file there was: its owner and mode go to the new one
};

// The path a name ends at after following the symlinks of its last
// component; the name itself when it is no symlink or does not exist.
std::string follow_links(const std::string& name);

struct BlockCopyHooks {
    // After every piece: the count of bytes written so far, and whether it
    // was the last piece (the block or the file ended).
    std::function<void(int64_t written, bool last)> piece_done;
    // After every gathered read and write (a few times per MiB): keep the
    // screen alive.
    std::function<void()> batch_done;
};

// Copies bytes beg..end of `in` through the mask to out_fd from offset
// out_off. Returns the count of bytes written. Reading past the end of `in`
// gives nothing and is no error. Throws BlockError at the first failure
// (the bytes written before it stay where they are; the caller rolls back).
int64_t copy_block(const FileHandle& in, int64_t beg, int64_t end, const MaskFilter& mask,
                   int out_fd, int64_t out_off, const BlockCopyHooks& hooks = {});

}  // namespace qv
