#!/usr/bin/env bash
# A kill -9 at every system call of a write-open session without edits:
# the work copy being made (placeholder, temporary, record, rename), the
# view, and the end that removes the unchanged copy. After each kill the
# source is intact, and the next write open in that directory asks nothing,
# removes what the killed session left (an empty qv1.tmp, hidden
# temporaries, a record without its copy) and, at its own end, its copy:
# nothing stays beside the source.
source "$(dirname "$0")/common.sh" "$@"
command -v strace >/dev/null || skip "strace is not installed"
strace -qq -o /dev/null -e inject=getpid:retval=1 true 2>/dev/null ||
    skip "strace cannot trace here (ptrace not allowed)"

keys="w,F3"
make_bytes "$scratch/src" 300000 11
mkdir -p "$scratch/cwd" && cd "$scratch/cwd"

setup() {
    rm -rf ./* ./.[!.]* 2>/dev/null
    cp "$scratch/src" f.txt
}

setup
strace -qq -o "$scratch/trace" "$session_driver" --marker-at 1 f.txt "$keys" >/dev/null 2>&1 ||
    die "the traced session failed"
awk '
    /^\+\+\+|^---/ { next }
    { name = $0; sub(/\(.*/, "", name); seen[name]++ }
    inside && name != "exit_group" { print name, seen[name] }
    /qv-edit-begin/ { inside = 1 }
' "$scratch/trace" >"$scratch/calls"
[ -s "$scratch/calls" ] || die "no system calls after the marker"

total=0 ok=0 left_by_kill=0
while read -r name nth; do
    total=$((total + 1))
    setup
    (strace -qq -o "$scratch/run" -e "inject=$name:signal=SIGKILL:when=$nth" \
        "$session_driver" --marker-at 1 f.txt "$keys" >/dev/null 2>&1; exit $?) 2>/dev/null &&
        die "not killed at $name #$nth"
    [ -n "$(ls -A | grep -vx f.txt)" ] && left_by_kill=$((left_by_kill + 1))
    out=$(session f.txt "w,F3")
    case "$out" in *"recovery offered"*) echo "killed at $name #$nth: edits offered that were never made"; continue ;; esac
    case "$out" in *"exit 0"*) ;; *) echo "killed at $name #$nth: the next session failed: $out"; continue ;; esac
    cmp -s f.txt "$scratch/src" || { echo "killed at $name #$nth: the source changed"; continue; }
    left=$(ls -A | grep -vx f.txt || true)
    [ -z "$left" ] || { echo "killed at $name #$nth: left behind: $left"; continue; }
    ok=$((ok + 1))
done <"$scratch/calls"
echo "kill points: $ok of $total left nothing after the next write open" \
    "(kills that left files for it to remove: $left_by_kill)"
[ "$ok" -eq "$total" ] || die "$((total - ok)) kill points left files or damage"
[ "$left_by_kill" -gt 0 ] || die "no kill point left anything to clean up"
