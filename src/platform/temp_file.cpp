// Temporary files: made, named, published.
#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "core/failure.h"
#include "platform/paths.h"

namespace qv {
namespace {

// Random lower-case letters for hidden temporary names.
std::string random_suffix() {
    static std::mt19937_64 gen{std::random_device{}()};
    std::string s(8, 'a');
    for (char& c : s) c = static_cast<char>('a' + gen() % 26);
    return s;
}

// A hidden unique name in dir, built from the base name of the file it
// stands in for; without the directory when names are relative to a
// directory descriptor.
std::string hidden_name(const std::string& dir, const std::string& base, bool with_dir = true) {
    std::string name = "." + base.substr(0, 200) + ".qv" + random_suffix();
    return with_dir ? dir + "/" + name : name;
}

}  // namespace

std::string hidden_temp_name(const std::string& path) {
    return hidden_name(dir_of(path), base_of(path));
}

TempFile::~TempFile() {
    if (!name.empty()) ::unlinkat(dir_fd, name.c_str(), 0);
    if (fd >= 0) ::close(fd);
}

int TempFile::release_fd() {
    return std::exchange(fd, -1);
}

TempFile create_temp_beside(const std::string& path) {
    return create_temp_at(AT_FDCWD, dir_of(path), base_of(path));
}

TempFile create_temp_at(int dir_fd, const std::string& dir, const std::string& base) {
    TempFile t;
    t.dir_fd = dir_fd;
    t.dir = dir;
    const bool by_path = dir_fd == AT_FDCWD;
    // Every temporary is locked while its maker runs: the clean-up of what
    // killed sessions leave removes only files nobody holds.
    t.fd = ::openat(dir_fd, by_path ? t.dir.c_str() : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (t.fd >= 0) {
        (void)try_lock(t.fd);
        return t;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw_errno(errno, t.dir);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = hidden_name(t.dir, base, by_path);
        t.fd = ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (t.fd >= 0) {
            (void)try_lock(t.fd);
            t.name = name;
            return t;
        }
        if (errno != EEXIST) throw_errno(errno, t.dir);
    }
    throw Failure(code::file_exists, "no free temporary name in " + t.dir);
}

namespace {

// Gives an unnamed temporary file a hidden name first; link() cannot replace.
void name_temp(TempFile& temp, const std::string& final_name) {
    if (!temp.name.empty()) return;
    const bool by_path = temp.dir_fd == AT_FDCWD;
    std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
    for (int tries = 0; tries < 100 && temp.name.empty(); ++tries) {
        std::string name = hidden_name(temp.dir, base_of(final_name), by_path);
        int rc = ::linkat(AT_FDCWD, proc.c_str(), temp.dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) {
            rc = ::linkat(temp.fd, "", temp.dir_fd, name.c_str(), AT_EMPTY_PATH);
        }
        if (rc == 0)
            temp.name = name;
        else if (errno != EEXIST)
            throw_errno(errno, temp.dir);
    }
    if (temp.name.empty()) throw Failure(code::file_exists, "no free temporary name");
}

}  // namespace

void publish_temp(TempFile& temp, const std::string& final_name, bool exchange) {
    name_temp(temp, final_name);
    const int at = temp.dir_fd;
    if (exchange &&
        ::renameat2(at, temp.name.c_str(), at, final_name.c_str(), RENAME_EXCHANGE) == 0) {
        // The old file now has the temporary's hidden name.
        ::unlinkat(at, temp.name.c_str(), 0);
        temp.name.clear();
        return;
    }
    if (::renameat(at, temp.name.c_str(), at, final_name.c_str()) != 0) {
        throw_errno(errno, final_name);
    }
    temp.name.clear();
}

void publish_synced(TempFile& temp, const std::string& final_name, const FileStatus* like) {
    const int mode_err =
        like ? take_owner_and_mode(temp.fd, *like) : set_mode(temp.fd, new_file_mode());
    if (mode_err != 0) throw PublishFailed{PublishFailed::Step::mode, mode_err};
    if (int err = sync_fd(temp.fd)) throw PublishFailed{PublishFailed::Step::sync, err};
    publish_temp(temp, final_name);
}

bool publish_temp_new(TempFile& temp, const std::string& final_name) {
    name_temp(temp, final_name);
    const int err = rename_new(temp.dir_fd, temp.name, temp.dir_fd, final_name);
    if (err == EEXIST) return false;
    if (err != 0) throw_errno(err, final_name);
    temp.name.clear();
    return true;
}

}  // namespace qv
