// Drives a work copy and a save the way the editor does, for the fault
// scripts:
//   qv_save_driver prepare SOURCE WORK OFFSET TEXT   copy SOURCE to WORK, write TEXT at OFFSET
//   qv_save_driver save SOURCE WORK                  save WORK (locked like an open work
//                                                    file) into SOURCE
//   qv_save_driver edit SOURCE WORK OFFSET TEXT      both in one run
// The save phase is bracketed by writes of "qv-save-begin" and "qv-save-end"
// to stderr so that a trace can tell the save's system calls from the rest.
// Prints "copy failed: ...", "save ok: ..." or "save failed: ..." on stdout.
// Exit status: 0 saved or prepared, 2 save failed, 3 copy failed, 64 usage.
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "workfile/save.h"
#include "workfile/work_copy.h"

namespace {

// Writes a marker with one system call.
void marker(const char* text) {
    ssize_t n = ::write(2, text, std::char_traits<char>::length(text));
    (void)n;
}

int prepare(const std::string& source, const std::string& work, qv::FileHandle& out,
            long long offset, const std::string& text) {
    try {
        out = qv::make_work_copy(source, work);
        out.write_at(offset, text);
    } catch (const qv::Failure& f) {
        std::printf("copy failed: %s (code %d)\n", f.what(), f.code);
        return 3;
    }
    return 0;
}

int save(qv::FileHandle& work, const std::string& work_name, const std::string& source) {
    marker("qv-save-begin\n");
    qv::SaveResult r = qv::save_changes_to(work, work_name, source);
    marker("qv-save-end\n");
    std::printf("save %s: %s\n", r.ok ? "ok" : "failed", r.message.c_str());
    return r.ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    qv::FileHandle work;
    if ((cmd == "prepare" || cmd == "edit") && argc == 6) {
        int rc = prepare(argv[2], argv[3], work, std::atoll(argv[4]), argv[5]);
        if (rc != 0 || cmd == "prepare") return rc;
        return save(work, argv[3], argv[2]);
    }
    if (cmd == "save" && argc == 4) {
        try {
            work.open(argv[3], qv::FileHandle::Mode::read_write);
        } catch (const qv::Failure& f) {
            std::printf("save failed: %s\n", f.what());
            return 2;
        }
        ::flock(work.fd(), LOCK_EX | LOCK_NB);
        return save(work, argv[3], argv[2]);
    }
    std::fprintf(stderr,
                 "usage: qv_save_driver prepare|edit SOURCE WORK OFFSET TEXT\n"
                 "       qv_save_driver save SOURCE WORK\n");
    return 64;
}
