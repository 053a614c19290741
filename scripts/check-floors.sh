#!/usr/bin/env bash
# Checks the two rules of the source layout (docs/architecture.md):
#   - the floors: a file in src/FOLDER includes only its own folder and the
#     folders of the floors below it, never a path that climbs with "..",
#     and every folder of src stands on a floor. The floors are read from
#     src/CMakeLists.txt (QV_FLOORS), whose per-floor include roots make the
#     compiler refuse such an include too; this check also covers headers
#     no source file includes yet, and says which rule a line breaks.
#   - the machine: only src/platform includes system headers or makes
#     system calls (files, signals, memory maps, processes, the terminal,
#     the clock and the environment).
# Usage: scripts/check-floors.sh [REPOSITORY]   (default: the one it is in)
# Prints every offending line and exits 1 when there is one.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
src=$root/src
status=0
fail() {
    echo "check-floors: $*" >&2
    status=1
}

# The floors, from the ground up: one line per floor, its folders separated
# by blanks.
mapfile -t floors < <(sed -n '/^set(QV_FLOORS$/,/)/p' "$src/CMakeLists.txt" |
    grep -o '"[^"]*"' | tr -d '"')
[ ${#floors[@]} -gt 0 ] || { echo "check-floors: no QV_FLOORS in $src/CMakeLists.txt" >&2; exit 1; }
declare -A level
for i in "${!floors[@]}"; do
    for folder in ${floors[$i]}; do level[$folder]=$i; done
done

for dir in "$src"/*/; do
    folder=$(basename "$dir")
    [ -n "${level[$folder]+set}" ] || fail "src/$folder is on no floor (add it to QV_FLOORS)"
done

# The code of a file without its string and character literals and its
# comments, line numbers kept (a message may say "open", a comment "write").
code_of() {
    sed -E -e 's/"([^"\\]|\\.)*"/""/g' -e "s/'([^'\\\\]|\\\\.)*'/0/g" -e 's://.*$::' "$1"
}

# Includes: each quoted include names a folder of the same or a lower floor.
while IFS= read -r file; do
    rel=${file#"$src"/}
    folder=${rel%%/*}
    [ "$folder" = "$rel" ] && continue  # the program entry (src/main.cpp) sees every floor
    while IFS= read -r hit; do
        line=${hit%%:*}
        target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"${hit#*:}")
        case $target in
            *..*) fail "$rel:$line: #include \"$target\" climbs out of its folder"; continue ;;
            */*) ;;
            *) continue ;;  # a file of the same folder
        esac
        to=${target%%/*}
        if [ -z "${level[$to]+set}" ]; then
            fail "$rel:$line: #include \"$target\": src/$to is on no floor"
        elif [ "$to" != "$folder" ] && [ "${level[$to]}" -ge "${level[$folder]}" ]; then
            fail "$rel:$line: #include \"$target\": $folder may use only the floors below it"
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)

# The machine: system headers and calls outside src/platform.
system_headers='#[[:space:]]*include[[:space:]]*<(unistd|fcntl|dirent|pwd|grp|poll|termios|spawn|signal|setjmp|time|utime|langinfo|curses|term|ncursesw?/[^>]*|sys/[^>]*|linux/[^>]*|asm/[^>]*)\.h>|#[[:space:]]*include[[:space:]]*<(csignal|csetjmp|ctime)>'
calls='open|openat|creat|close|read|write|pread|pwrite|readv|writev|lseek|stat|fstat|lstat|fstatat|statx|statvfs|access|faccessat|chmod|fchmod|chown|fchown|lchown|fsync|fdatasync|sync|ftruncate|truncate|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|readlink|mkdir|rmdir|opendir|readdir|closedir|mmap|munmap|madvise|mprotect|msync|sigaction|signal|sigprocmask|sigsetjmp|siglongjmp|setjmp|longjmp|raise|kill|fork|vfork|execv|execve|execvp|posix_spawn|posix_spawnp|waitpid|pipe|pipe2|dup|dup2|poll|select|ioctl|fcntl|flock|umask|getcwd|chdir|realpath|getpwuid|getpwuid_r|getpwnam|geteuid|getuid|getgid|getpid|isatty|tcgetattr|tcsetattr|setitimer|alarm|copy_file_range|posix_fadvise|sysconf|time|localtime|localtime_r|gmtime|gmtime_r|clock_gettime|system|popen|getenv|setenv|tmpfile|fopen|freopen'
# A call is the name not reached through an object or a class (f.open,
# p->read and FileHandle::open are qv's own), globally qualified (::open),
# or from std:: for the C library's (std::time, std::getenv, std::fopen).
# A name after a type is declared, not called ("void sync() const",
# "std::string open(1, c)"); after return, throw or else it is a call.
call_pattern="(^|[^[:alnum:]_.>:]|[^[:alnum:]_]::|std::)($calls)[[:space:]]*\\("
calls_only() {
    sed -E -e 's/\b(return|throw|else|do|case)[[:space:]]+/\1 (/g' \
        -e "s/([[:alnum:]_>])[[:space:]]+($calls)[[:space:]]*\\(/\\1 declared(/g"
}
while IFS= read -r file; do
    rel=${file#"$src"/}
    case $rel in platform/*) continue ;; esac
    hits=$(grep -nE "$system_headers" "$file" || true)
    if [ -n "$hits" ]; then
        while IFS= read -r hit; do
            fail "$rel:${hit%%:*}: system header outside src/platform: ${hit#*:}"
        done <<<"$hits"
    fi
    hits=$(code_of "$file" | calls_only | grep -nE "$call_pattern" || true)
    if [ -n "$hits" ]; then
        while IFS= read -r hit; do
            fail "$rel:${hit%%:*}: system call outside src/platform: $(sed -E 's/^[0-9]+:[[:space:]]*//' <<<"$hit")"
        done <<<"$hits"
    fi
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)

exit $status
