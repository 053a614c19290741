// A stand-in for the Alt+C prompt in the end-to-end test of a masked block:
// qv on the terminal, exactly as the real program, except that the copy
// mask is set to MASK before the first key is read.
//   qv_preset_mask MASK FILE
// Remove it once Alt+C sets the mask in the program itself.
#include <cstdio>
#include <string>
#include <utility>

#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/terminal_console.h"

namespace {

// Passes everything to the terminal console; sets the mask at the first wait.
class PresetConsole : public qv::Console {
  public:
    PresetConsole(qv::Console& inner, std::string mask) : in_(inner), mask_(std::move(mask)) {
        in_.set_screen_copy_handler([this] { screen_copy_key(); });
    }
    qv::Program* program = nullptr;

    qv::TextScreen& screen() override { return in_.screen(); }
    void present() override { in_.present(); }
    void present_throttled() override { in_.present_throttled(); }
    bool key_waiting() override { return in_.key_waiting(); }
    std::optional<qv::Key> wait_key(int64_t timeout_ms) override {
        if (program && !mask_.empty()) program->state().copy_mask = std::exchange(mask_, "");
        return in_.wait_key(timeout_ms);
    }
    void flush_keys() override { in_.flush_keys(); }
    double clock_seconds() override { return in_.clock_seconds(); }
    std::string date_text() override { return in_.date_text(); }
    std::string time_text() override { return in_.time_text(); }
    void tone(double hz, double ms) override { in_.tone(hz, ms); }
    void rest(double ms) override { in_.rest(ms); }
    bool run_shell() override { return in_.run_shell(); }
    bool printer_write(std::string_view bytes) override { return in_.printer_write(bytes); }
    bool printer_end_job() override { return in_.printer_end_job(); }
    std::string printer_problem() override { return in_.printer_problem(); }

  private:
    qv::Console& in_;
    std::string mask_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv_preset_mask MASK FILE\n");
        return 64;
    }
    std::string problem = qv::terminal_problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "qv: %s\n", problem.c_str());
        return 2;
    }
    int status;
    std::string message;
    {
        auto terminal = qv::make_terminal_console();
        PresetConsole console(*terminal, argv[1]);
        qv::Program program(console, argv[2]);
        console.program = &program;
        status = program.run();
        message = program.final_message();
    }
    if (!message.empty()) std::fprintf(stderr, "%s\n", qv::to_utf8(message).c_str());
    return status;
}
