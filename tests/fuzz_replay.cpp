// Runs a fuzz target's entry point on every file of its corpus, so that the
// corpus is an ordinary regression test in every build (gcc, sanitizers),
// not only under libFuzzer. Usage: NAME_replay DIR_OR_FILE...
// Exit status 77 (a skipped test) when there is no input to replay.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, named by the crash handler.
char g_current[4096];

extern "C" void on_crash(int sig) {
    const char* head = "fuzz replay: crashed on ";
    ssize_t ignored = write(2, head, std::strlen(head));
    ignored = write(2, g_current, std::strlen(g_current));
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& arg) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
        for (const auto& e : std::filesystem::directory_iterator(arg, ec))
            if (e.is_regular_file()) out.push_back(e.path());
        std::sort(out.begin(), out.end());
    } else if (std::filesystem::is_regular_file(arg, ec)) {
        out.push_back(arg);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, on_crash);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& path : inputs_of(argv[i])) {
            std::ifstream f(path, std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)),
                                      std::istreambuf_iterator<char>());
            std::snprintf(g_current, sizeof g_current, "%s", path.c_str());
            // A copy of exactly the input's size, so reads past its end are caught.
            std::vector<uint8_t> exact(data);
            LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "fuzz replay: no input found\n");
        return 77;
    }
    std::printf("fuzz replay: %zu inputs ran\n", count);
    return 0;
}
