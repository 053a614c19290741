#!/usr/bin/env python3
"""Writes seed inputs for key_script_fuzz: every command that reads a number
answered with hostile numbers, in every file shape and both opens.

Usage: fuzz/hostile_numbers.py DIR

Each seed follows the target's input layout (see key_script_fuzz.cpp): a
settings byte, three bytes shaping the file, then [key][delay] pairs. The
seeds go to a scratch directory; -merge=1 keeps those that add coverage:

    fuzz/hostile_numbers.py /tmp/seeds
    build-fuzz/fuzz/key_script_fuzz -merge=1 -use_counters=0 fuzz/corpus/key_script /tmp/seeds
"""

import os
import sys

# The target's extended keys, in its order: a key byte k picks EXTENDED[k % len].
EXTENDED = ([1, 3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 104, 132, 133] +
            list(range(16, 26)) + list(range(30, 39)) + list(range(44, 51)) +
            list(range(59, 69)) + list(range(115, 130)))

INS, F4, F5, DOWN, END, PGDN, CTRL_END = 82, 62, 63, 80, 79, 81, 117
ALT_R, ALT_O, ALT_P, ALT_0, ALT_5 = 19, 24, 25, 129, 124

# Delay byte: bit 7 marks an extended key; 96 and up waits past the one
# second a help page or the input hint swallows keys.
AFTER_WAIT = 96


def ext(scan):
    """An extended key pressed after the help page's second."""
    return [EXTENDED.index(scan), 0x80 | AFTER_WAIT]


def plain(code, delay=0):
    return [code, delay]


def typed(text):
    out = []
    for ch in text.encode("latin-1"):
        out += plain(ch)
    return out


NUMBERS = [
    "0", "-1", "-0", "1", "32767", "32768", "-32768", "-32769", "65535", "65536",
    "2147483647", "2147483648", "4294967295", "4294967296", "-4294967296",
    "9223372036854775807", "9223372036854775808", "18446744073709551616",
    "99999999999999999999999999", "1E308", "-1E308", "1E309", "1E-320", "-1E-320",
    "4.5E18", "9.3E18", "0.5", "-0.5", "1.5", ".", "-", "E", "1E", "&", "&H",
    "&HFFFF", "&H8000", "&H7FFF", "&B", "&B1111111111111111", "&O177777", "&Q",
    "&Z12", "  -7", "1-2", "1,5", "nan", "inf", "",
]

# A command and the keys that lead to its number prompt.
COMMANDS = {
    "line": [plain(12, AFTER_WAIT)],
    "record length": [ext(ALT_R)],
    "record offset": [ext(ALT_O)],
    "locate record": [ext(F4), plain(ord("r"))],
    "locate byte": [ext(F4), plain(ord("b"))],
    "print from": [ext(ALT_P)],
    "print to": [ext(ALT_P), plain(13)],
    "data input": [ext(F5)],
}

# Keys after the answer: moves that use what the number set.
AFTER = ext(DOWN) + ext(END) + ext(PGDN) + ext(CTRL_END) + ext(ALT_5) + ext(ALT_0) + ext(DOWN)

# (settings low bits, a, b, c): records, text, 64-byte records, dBASE.
SHAPES = [
    (0, 1, 0, 0), (0, 255, 3, 0),
    (1, 1, 0, 0), (1, 59, 9, 3),
    (2, 1, 0, 0), (2, 200, 0, 0),
    (3, 0, 0, 0), (3, 19, 63, 40), (3, 5, 1, 1),
]


def seeds():
    for kind, a, b, c in SHAPES:
        for name, lead in COMMANDS.items():
            # Data input needs write open and overtype mode (bits 2 and 3).
            opens = [0x0C] if name == "data input" else [0x00, 0x04]
            for settings in opens:
                for number in NUMBERS:
                    keys = [x for k in lead for x in k] + typed(number) + plain(13) + AFTER
                    yield bytes([settings | kind, a, b, c] + keys)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    n = 0
    for n, seed in enumerate(seeds(), 1):
        with open(os.path.join(out, "hostile-%05d" % n), "wb") as f:
            f.write(seed)
    print("%d seeds in %s" % (n, out))


if __name__ == "__main__":
    main()
