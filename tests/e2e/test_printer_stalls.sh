#!/bin/bash
# A printer that never answers never hangs qv: QV_PRINTER a FIFO nobody
# reads is not ready at once (F6 and Alt+P); a command that never reads
# ('|sleep 12') lets a key stop the printout, is not ready after five
# seconds without taking a byte (the red message stays until a key), and
# neither F6 nor the end of qv waits for it to end.
source "$(dirname "$0")/lib.sh" "$1"
e2e_start tmux-256color
e2e_make_file DATA.TXT
head -c 32767 /dev/urandom >"$E2E_DIR/BIG.BIN"
mkfifo "$E2E_DIR/fifo"

# Alt+P over the whole file: both defaults.
print_all() {
    e2e_press 'print from byte nr.? 1' M-p
    e2e_keys Enter
    e2e_wait_text 'print up to  byte nr.?'
    e2e_keys Enter
}

e2e_run "export QV_PRINTER='$E2E_DIR/fifo'"
e2e_open_view DATA.TXT
e2e_wait_text 'Alt+L≡load file'
e2e_keys F6
e2e_wait_text " printer not ready: $E2E_DIR/fifo: no program reads this FIFO"
e2e_keys Space
e2e_wait_gone 'printer not ready'
e2e_wait_help ' Alt+f≡find'
print_all
e2e_wait_text " printer not ready: $E2E_DIR/fifo: no program reads this FIFO"
e2e_keys Space
e2e_wait_gone 'printer not ready'
e2e_wait_help ' Alt+f≡find'
e2e_quit_and_check

e2e_run "export QV_PRINTER='|sleep 12'"
e2e_open_view BIG.BIN
e2e_wait_text 'Alt+L≡load file'
# A key stops the printout while the command takes nothing.
print_all
e2e_wait_text 'any key stops the printout'
e2e_type x
E2E_TIMEOUT=4 e2e_wait_text ' printout stopped'
# Without a key: not ready after five seconds, and the message stays.
print_all
e2e_wait_text 'any key stops the printout'
E2E_TIMEOUT=9 e2e_wait_text ' printer not ready: sleep 12 took no data for 5 seconds'
e2e_wait_text 'press any key'
e2e_keys Space
e2e_wait_gone 'printer not ready'
e2e_wait_help ' Alt+f≡find'
# F6 and the end of qv do not wait for the command.
start=$SECONDS
e2e_keys F6
e2e_quit_and_check
((SECONDS - start < 6)) || e2e_fail "F6 and F3 took $((SECONDS - start)) s: qv waited for the command"
echo PASS
