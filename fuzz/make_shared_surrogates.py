#!/usr/bin/env python3
"""Writes a binary property list whose offset table names one UTF-16 string of lone surrogates many
times over, and whose top array then refers to an object that does not exist: a reader that works per
table entry and per surrogate goes quadratic on it, in time and in memory.

    fuzz/make_shared_surrogates.py ENTRIES UNITS OUT
"""
import struct
import sys


def shared_surrogates(entries: int, units: int) -> bytes:
    body = bytearray(b"bplist00")
    string_at = len(body)
    body += b"\x6f\x11" + struct.pack(">H", units) + b"\xd8\x00" * units
    array_at = len(body)
    refs = list(range(1, entries + 1)) + [entries + 1]  # the last one names nothing
    body += b"\xaf\x11" + struct.pack(">H", len(refs)) + b"".join(struct.pack(">H", r) for r in refs)
    table_at = len(body)
    body += struct.pack(">H", array_at) + struct.pack(">H", string_at) * entries
    body += bytes(6) + bytes([2, 2]) + struct.pack(">QQQ", entries + 1, 0, table_at)
    return bytes(body)


if __name__ == "__main__":
    entries, units, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    assert entries < 0xFFFF and units < 0x10000
    with open(out, "wb") as f:
        f.write(shared_surrogates(entries, units))
