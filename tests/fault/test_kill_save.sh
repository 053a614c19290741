#!/usr/bin/env bash
# A kill -9 at every system call of a save: one traced run lists the save's
# calls (those between the driver's "qv-save-begin" and "qv-save-end"
# markers); then for each of them a fresh work copy is saved with strace
# killing the driver at exactly that call. After every kill the source name
# must hold the old or the new contents, whole; when it holds the old ones
# the work copy must still hold the edits; the backup holds the older backup
# or the old contents. Run for a save within one file system and for one
# across file systems (the copy beside the source).
source "$(dirname "$0")/common.sh" "$@"
command -v strace >/dev/null || skip "strace is not installed"
strace -qq -o /dev/null -e inject=getpid:retval=1 true 2>/dev/null ||
    skip "strace cannot trace here (ptrace not allowed)"

edit_text=EDITED-BYTES
edit_offset=70000

# Puts a fresh source, an older backup and an edited work copy in place.
# setup SRC_DIR
setup() {
    rm -f "$1"/f.txt "$1"/f.BAK "$1"/.f.* qv1.tmp .qv1.tmp.* 2>/dev/null
    cp "$scratch/old" "$1/f.txt"
    chmod 0644 "$1/f.txt"
    printf 'the older backup\n' >"$1/f.BAK"
    drive prepare "$1/f.txt" qv1.tmp "$edit_offset" "$edit_text" >/dev/null || die "prepare failed"
}

# The save's system calls of a trace as "name occurrence" lines, the
# occurrence counted from the start of the process as strace counts it.
save_calls() {
    awk '
        /^\+\+\+|^---/ { next }
        { name = $0; sub(/\(.*/, "", name); seen[name]++ }
        /qv-save-end/ { exit }
        inside { print name, seen[name] }
        /qv-save-begin/ { inside = 1 }
    ' "$1"
}

# Runs the kill loop for a source in SRC_DIR, the work copy in the current
# directory. kill_loop LABEL SRC_DIR
kill_loop() {
    local label=$1 src_dir=$2 total=0 intact=0 old_kept=0 new_kept=0 litter=0
    setup "$src_dir"
    strace -qq -o "$scratch/trace" "$driver" save "$src_dir/f.txt" qv1.tmp >/dev/null 2>&1 ||
        die "$label: the untraced save failed"
    same "$src_dir/f.txt" "$scratch/new" "$label: traced save"
    save_calls "$scratch/trace" >"$scratch/calls"
    [ -s "$scratch/calls" ] || die "$label: no system calls found between the markers"
    while read -r name nth; do
        total=$((total + 1))
        setup "$src_dir"
        # In a subshell, so that the shell's "Killed" notice goes nowhere.
        (strace -qq -o "$scratch/run" -e "inject=$name:signal=SIGKILL:when=$nth" \
            "$driver" save "$src_dir/f.txt" qv1.tmp >/dev/null 2>&1; exit $?) 2>/dev/null &&
            die "$label: not killed at $name #$nth"
        grep -q 'qv-save-begin' "$scratch/run" || die "$label: killed before the save at $name #$nth"
        last=$(grep -v '^+++' "$scratch/run" | tail -n 1)
        case "$last" in "$name("*) ;; *) die "$label: killed at '$last', wanted $name #$nth" ;; esac
        if cmp -s "$src_dir/f.txt" "$scratch/new"; then
            new_kept=$((new_kept + 1))
        elif cmp -s "$src_dir/f.txt" "$scratch/old"; then
            cmp -s qv1.tmp "$scratch/new" || { echo "edits lost at $name #$nth"; continue; }
            old_kept=$((old_kept + 1))
        else
            echo "$label: source damaged by a kill at $name #$nth: $last"
            continue
        fi
        if ! cmp -s "$src_dir/f.BAK" "$scratch/old" &&
            [ "$(cat "$src_dir/f.BAK")" != "the older backup" ]; then
            echo "$label: backup damaged by a kill at $name #$nth"
            continue
        fi
        intact=$((intact + 1))
        litter=$((litter + $(ls -A "$src_dir" . | grep -c '^\..*\.qv' || true)))
    done <"$scratch/calls"
    echo "$label: kill points: $intact of $total left the data intact" \
        "(old contents kept: $old_kept, new: $new_kept; hidden temporary files left: $litter)"
    [ "$intact" -eq "$total" ] || die "$label: $((total - intact)) kill points damaged the data"
}

make_bytes "$scratch/old" 200000 6
edited_copy "$scratch/old" "$scratch/new" "$edit_offset" "$edit_text"

mkdir -p "$scratch/cwd" && cd "$scratch/cwd"
kill_loop "same file system" "$scratch/cwd"

mount_tmpfs "$scratch/far" 8m
kill_loop "across file systems" "$scratch/far"
