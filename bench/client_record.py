#!/usr/bin/env python3
"""Writes a large record of real reports that holds many distinct clients.

Usage: client_record.py TOOL SIZE CLIENTS OUTPUT SESSION.stdin...

Each SESSION is run once through TOOL (aud-screen) with its words replaced by
markers; its report is then written again and again for client after client
(the names, and the date of each screening; each client always with the same
session, so with the same date of birth), the credit's checksum of the first
block computed anew with XXH3 (seed 0, from the system's libxxhash), as the
program computes it. Reports are written until OUTPUT holds SIZE bytes. A few
of them are checked byte for byte against reports of TOOL run with the same
words: the record is what the program would have written.
"""
import ctypes
import os
import re
import subprocess
import sys
import tempfile

FIRST, LAST, DATE = b"FFFFFFFF", b"LLLLLLLL", b"28/11/2026"  # a past date by any clock now
CHECKSUM = b"D" * 16

xxhash = ctypes.CDLL("libxxhash.so.0")
xxhash.XXH3_64bits.restype = ctypes.c_uint64
xxhash.XXH3_64bits.argtypes = [ctypes.c_char_p, ctypes.c_size_t]


def checksum(block):
    return b"%016x" % xxhash.XXH3_64bits(block, len(block))


def session_input(stdin, first, last, date):
    """The session's answers with its first three lines (date, first and last name) replaced."""
    lines = stdin.split(b"\n")
    return b"\n".join([date, first, last] + lines[3:])


def run_sessions(tool, inputs):
    """The record TOOL writes for these sessions, one after another, in a folder of its own."""
    with tempfile.TemporaryDirectory() as folder:
        for answers in inputs:
            subprocess.run([tool], input=answers, cwd=folder, stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(folder, "etohdsmv.txt"), "rb") as record:
            return record.read()


def split_report(report):
    cut = report.index(b"\n\nADDITIONAL SPECIFIERS")
    return report[:cut], report[cut:]


def words_of(index, clients):
    """Report `index`: client after client, each client's screenings a year apart, all in the past."""
    client, round_ = index % clients, index // clients
    date = b"%02d/%02d/%04d" % (client % 28 + 1, client % 12 + 1, 2016 + round_ % 10)
    return b"F%07d" % client, b"L%07d" % (client * 7919 % clients), date


def report_of(template, words):
    first, second = template
    for marker, word in zip((FIRST, LAST, DATE), words):
        first = first.replace(marker, word)
        second = second.replace(marker, word)
    return first + second.replace(CHECKSUM, checksum(first))


def main():
    tool, size, clients, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    stdins = [open(path, "rb").read() for path in sys.argv[5:]]
    record = run_sessions(tool, [session_input(s, FIRST, LAST, DATE) for s in stdins])
    starts = [m.start() for m in re.finditer(b"FIRST NAME:  ", record)] + [len(record)]
    templates = []
    for start, end in zip(starts, starts[1:]):
        first, second = split_report(record[start:end])
        if second.count(checksum(first)) != 1:
            sys.exit("client_record.py: the credit does not carry the first block's checksum; nothing written")
        templates.append((first, second.replace(checksum(first), CHECKSUM)))
    if len(templates) != len(stdins):
        sys.exit("client_record.py: a session wrote no report; nothing written")

    written = index = 0
    with open(output, "wb") as out:
        while written < size:
            report = report_of(templates[index % clients % len(templates)], words_of(index, clients))
            out.write(report)
            written += len(report)
            index += 1

    # Reports of the program itself, for the first clients and a second
    # screening of one, must be the same bytes.
    samples = [i for i in (0, 1, 2, clients + 1) if i < index]
    made = b"".join(report_of(templates[i % clients % len(templates)], words_of(i, clients)) for i in samples)
    real = run_sessions(tool, [session_input(stdins[i % clients % len(stdins)], *words_of(i, clients)) for i in samples])
    if made != real:
        os.remove(output)
        sys.exit("client_record.py: a report made differs from the program's own; nothing kept")
    print(index)


if __name__ == "__main__":
    main()
