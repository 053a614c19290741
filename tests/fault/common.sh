# Shared by the fault scripts: find the driver, enter a private mount
# namespace as root (or skip with exit 77), scratch directories and checks.
# Usage at the top of a script:  source "$(dirname "$0")/common.sh" "$@"

set -u
qv_bin=${1:-}
driver=${QV_SAVE_DRIVER:-$(dirname "${qv_bin:-.}")/../tests/fault/qv_save_driver}

# Ends the script as skipped, saying why.
skip() {
    echo "SKIP: $*"
    exit 77
}

# Ends the script as failed.
die() {
    echo "FAIL: $*"
    exit 1
}

driver=$(realpath -e "$driver" 2>/dev/null) || die "no driver beside $qv_bin (build qv_save_driver)"
[ -x "$driver" ] || die "no driver at $driver (build the target qv_save_driver)"
session_driver=$(dirname "$driver")/qv_session_driver
[ -x "$session_driver" ] || die "no driver at $session_driver (build the target qv_session_driver)"
[ "$(id -u)" -eq 0 ] || skip "fault tests need root (mount namespaces, tmpfs mounts)"
if [ -z "${QV_FAULT_NS:-}" ]; then
    unshare -m --propagation private true 2>/dev/null ||
        skip "this machine cannot make a private mount namespace (unshare -m)"
    QV_FAULT_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

# Runs the driver without its trace markers.
drive() {
    "$driver" "$@" 2>/dev/null
}

# Runs an editor session (see session_driver.cpp) without its markers.
session() {
    "$session_driver" "$@" 2>/dev/null
}

scratch=$(mktemp -d /tmp/qv_fault.XXXXXX) || die "no scratch directory"
cleanup() {
    cd /
    grep -o " $scratch[^ ]*" /proc/self/mounts | sort -r | while read -r m; do umount -l "$m"; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Mounts a tmpfs of the given size on a new directory under the scratch area.
# mount_tmpfs DIR SIZE
mount_tmpfs() {
    mkdir -p "$1"
    mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || skip "this machine cannot mount a tmpfs"
}

# Fills the file system holding DIR until no byte more fits.
fill_up() {
    dd if=/dev/zero of="$1/.filler" bs=4k 2>/dev/null || true
}

# Writes N pseudo-random bytes of a seed to FILE.  make_bytes FILE N SEED
make_bytes() {
    awk -v n="$2" -v s="$3" 'BEGIN { srand(s); for (i = 0; i < n; i += 64) {
        l = ""; for (j = 0; j < 63 && i + j < n - 1; j++) l = l sprintf("%c", 33 + int(rand() * 90));
        print l } }' | head -c "$2" >"$1"
}

# The reference of the edit the driver makes: OLD with TEXT at OFFSET.
# edited_copy OLD NEW OFFSET TEXT
edited_copy() {
    cp "$1" "$2"
    printf '%s' "$4" | dd of="$2" bs=1 seek="$3" conv=notrunc 2>/dev/null
}

# Checks that FILE has exactly the contents of REF.  same FILE REF WHAT
same() {
    cmp -s "$1" "$2" || die "$3: $1 does not hold the expected contents"
}

# Checks that TEXT contains WANT.  says TEXT WANT
says() {
    case "$1" in *"$2"*) ;; *) die "message '$1' does not say '$2'" ;; esac
}
