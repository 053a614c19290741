#!/usr/bin/env bash
# A kill -9 at every system call of a write-open session with edits, from
# the first edit (its record update included) through typing, F5, Alt+Z
# and the end: one traced run lists the calls after the driver's
# "qv-edit-begin" marker; then for each of them a fresh session is killed
# by strace at exactly that call. After every kill the edits are where a
# write open finds them: the file holding them (qv1.tmp, or the source once
# the save put them there) holds exactly a state the session went through,
# and a second session that opens the file for writing, recovers when asked
# and saves ends with the source holding that state, byte for byte, its
# backup holding the original (never the edits), and nothing of either
# session left beside it. Run three ways: the session saves into a source
# in the current directory; it saves into a source on another file system
# (the edits are copied beside it, so there is a window after they reached
# it in which qv1.tmp still exists); and the terminal closes instead of the
# save.
source "$(dirname "$0")/common.sh" "$@"
command -v strace >/dev/null || skip "strace is not installed"
strace -qq -o /dev/null -e inject=getpid:retval=1 true 2>/dev/null ||
    skip "strace cannot trace here (ptrace not allowed)"

edits="w,INS,t:AB,DOWN,t:C,F5,t:65,ENTER,RIGHT,t:D,ALTZ,t:E"
first_edit=3  # the key "A"
recover_keys="w,r,F3,ENTER,SP"

make_bytes "$scratch/src" 5000 8
mkdir -p "$scratch/cwd" && cd "$scratch/cwd"

# Hidden temporaries, records and journals left in a directory.
litter() {
    ls -A "$1" | grep -E '^\..*\.qv[a-z]{8}$|^\.qv1\.tmp\.(record|journal)$|^qv1\.tmp' || true
}

# True when FILE holds one of the states of the untraced session.
a_state() {
    cmp -s "$1" "$scratch/src" && return 0
    local s
    for s in "$scratch"/states/state.*; do cmp -s "$1" "$s" && return 0; done
    return 1
}

# kill_loop LABEL SOURCE_DIR KEYS
kill_loop() {
    local label=$1 src_dir=$2 keys=$3 source=$2/f.txt
    # A fresh source and nothing else in either directory.
    setup() {
        rm -rf ./* ./.[!.]* "$src_dir"/f.* "$src_dir"/.f.* 2>/dev/null
        cp "$scratch/src" "$source"
    }
    rm -rf "$scratch/states" && mkdir -p "$scratch/states"

    # The states the session goes through, and its calls after the marker.
    setup
    out=$(session --states "$scratch/states" "$source" "$keys")
    case "$keys" in
    *CLOSE)
        # The terminal closed: the edits stay in qv1.tmp and stderr says so.
        says "$out" "message: qv: the terminal was closed; the unsaved edits of $(cd "$src_dir" && pwd -P)/f.txt are in $scratch/cwd/qv1.tmp"
        says "$out" "exit 1"
        final=qv1.tmp ;;
    *) final=$source ;;
    esac
    n_states=$(ls "$scratch/states" | wc -l)
    [ "$n_states" -ge 7 ] || die "$label: the session went through $n_states states only"
    cmp -s "$final" "$scratch/states/state.$n_states" || die "$label: the untraced session did not keep its edits in $final"
    setup
    strace -qq -o "$scratch/trace" "$session_driver" --marker-at "$first_edit" "$source" "$keys" \
        >/dev/null 2>&1
    awk '
        /^\+\+\+|^---/ { next }
        { name = $0; sub(/\(.*/, "", name); seen[name]++ }
        inside && name != "exit_group" { print name, seen[name] }
        /qv-edit-begin/ { inside = 1 }
    ' "$scratch/trace" >"$scratch/calls"
    total_calls=$(wc -l <"$scratch/calls")
    [ "$total_calls" -gt 0 ] || die "$label: no system calls after the marker"
    # The first edit's record update: the calls before its byte reaches
    # qv1.tmp, among them the rename that puts the new record in place, and
    # before that the syncs of the copy and the journal the record vouches for.
    awk '/qv-edit-begin/ { on = 1; next } on && /^pwrite64\([0-9]+, "A", 1, 0\)/ { print; exit } on' \
        "$scratch/trace" >"$scratch/first_edit"
    record_calls=$(($(wc -l <"$scratch/first_edit") - 1))
    # The copy is the file the byte goes to, the journal the one whose header is written.
    copy_fd=$(tail -n 1 "$scratch/first_edit" | sed 's/^pwrite64(\([0-9]*\),.*/\1/')
    journal_fd=$(sed -n 's/^pwrite64(\([0-9]*\), "qv undo journal.*/\1/p' "$scratch/first_edit")
    order=$(awk -v copy_fd="$copy_fd" -v journal_fd="$journal_fd" '
        $0 ~ "^f(data)?sync\\(" copy_fd "\\)" && !copy { copy = NR }
        $0 ~ "^f(data)?sync\\(" journal_fd "\\)" && !journal { journal = NR }
        /^rename(at)?\(.*"\.qv1\.tmp\.record"\)/ && !record { record = NR }
        END { print (copy && journal && record && copy < record && journal < record) ? "synced first" : "not synced" }
    ' "$scratch/first_edit")
    [ "$order" = "synced first" ] ||
        die "$label: the first edit's record does not follow the syncs: $(cat "$scratch/first_edit")"

    total=0 ok=0 offered=0 in_source=0
    while read -r name nth; do
        total=$((total + 1))
        setup
        (strace -qq -o "$scratch/run" -e "inject=$name:signal=SIGKILL:when=$nth" \
            "$session_driver" --marker-at "$first_edit" "$source" "$keys" >/dev/null 2>&1; exit $?) 2>/dev/null &&
            die "$label: not killed at $name #$nth"
        grep -q 'qv-edit-begin' "$scratch/run" || die "$label: killed before the first edit at $name #$nth"
        last=$(grep -v '^+++' "$scratch/run" | tail -n 1)
        case "$last" in "$name("*) ;; *) die "$label: killed at '$last', wanted $name #$nth" ;; esac
        # Where the edits are now: qv1.tmp, or the source once the save
        # put them there (qv1.tmp may still be there then, holding them too).
        if [ -e qv1.tmp ] && ! cmp -s qv1.tmp "$source"; then held=qv1.tmp; else held=$source; fi
        [ "$held" = qv1.tmp ] || cmp -s "$held" "$scratch/src" || in_source=$((in_source + 1))
        cp "$held" "$scratch/expect"
        a_state "$scratch/expect" || { echo "$label: killed at $name #$nth: $held holds no state of the session"; continue; }
        out=$(session "$source" "$recover_keys")
        case "$out" in *"recovery offered"*) offered=$((offered + 1)) ;; esac
        if ! cmp -s "$source" "$scratch/expect"; then
            echo "$label: killed at $name #$nth: the edits did not come back ($out)"
            continue
        fi
        if [ -e "$src_dir/f.BAK" ] && ! cmp -s "$src_dir/f.BAK" "$scratch/src"; then
            echo "$label: killed at $name #$nth: the backup does not hold the original"
            continue
        fi
        left=$(litter . ; [ "$src_dir" = . ] || litter "$src_dir")
        [ -z "$left" ] || { echo "$label: killed at $name #$nth: left behind: $left"; continue; }
        ok=$((ok + 1))
    done <"$scratch/calls"
    echo "$label: kill points: $ok of $total gave the edits back byte for byte" \
        "(recovery offered: $offered; edits already in the source: $in_source;" \
        "calls of the first edit before its byte, the record update among them: $record_calls)"
    [ "$ok" -eq "$total" ] || die "$label: $((total - ok)) kill points lost or damaged edits"
    [ "$offered" -gt 0 ] || die "$label: no kill point led to the recovery question"
}

kill_loop "save here" . "$edits,F3,ENTER"
mount_tmpfs "$scratch/far" 8m
kill_loop "save to another file system" "$scratch/far" "$edits,F3,ENTER"
kill_loop "terminal closed" . "$edits,CLOSE"
