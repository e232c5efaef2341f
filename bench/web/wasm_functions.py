#!/usr/bin/env python3
"""Where a wasm's code bytes go, by function name: for a build linked with --profiling-funcs.

    bench/web/wasm_functions.py cupmatch.wasm [PATTERN ...]

Prints the code section's size, the largest functions, and for each PATTERN (a regular
expression on the demangled-ish name) how many functions and code bytes match it.
"""
import re
import sys


def leb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def functions(data):
    """[(name, body size)] of the functions defined in the module."""
    assert data[:4] == b"\0asm"
    at = 8
    imported = 0
    bodies = []
    names = {}
    while at < len(data):
        kind = data[at]
        size, at = leb(data, at + 1)
        end = at + size
        if kind == 2:  # imports: functions among them take the first indices
            count, p = leb(data, at)
            for _ in range(count):
                for _ in range(2):
                    length, p = leb(data, p)
                    p += length
                what = data[p]
                p += 1
                if what == 0:
                    imported += 1
                    _, p = leb(data, p)
                elif what == 1:
                    p += 1
                    flags, p = leb(data, p)
                    _, p = leb(data, p)
                    if flags & 1:
                        _, p = leb(data, p)
                elif what == 2:
                    flags, p = leb(data, p)
                    _, p = leb(data, p)
                    if flags & 1:
                        _, p = leb(data, p)
                elif what == 3:
                    p += 2
                elif what == 4:
                    p += 1
                    _, p = leb(data, p)
        elif kind == 10:
            count, p = leb(data, at)
            for _ in range(count):
                body, p = leb(data, p)
                bodies.append(body)
                p += body
        elif kind == 0:
            length, p = leb(data, at)
            if data[p:p + length] == b"name":
                p += length
                while p < end:
                    sub = data[p]
                    subsize, p = leb(data, p + 1)
                    subend = p + subsize
                    if sub == 1:
                        count, q = leb(data, p)
                        for _ in range(count):
                            index, q = leb(data, q)
                            length, q = leb(data, q)
                            names[index] = data[q:q + length].decode("utf-8", "replace")
                            q += length
                    p = subend
        at = end
    return [(names.get(imported + i, f"#{imported + i}"), size) for i, size in enumerate(bodies)]


def main():
    data = open(sys.argv[1], "rb").read()
    found = functions(data)
    total = sum(size for _, size in found)
    print(f"{len(found)} functions, {total} bytes of code in a file of {len(data)}")
    for name, size in sorted(found, key=lambda f: -f[1])[:25]:
        print(f"  {size:8d}  {name[:150]}")
    for pattern in sys.argv[2:]:
        matched = [size for name, size in found if re.search(pattern, name)]
        print(f"{pattern}: {len(matched)} functions ({100 * len(matched) / len(found):.0f}%), "
              f"{sum(matched)} bytes ({100 * sum(matched) / total:.0f}%)")


if __name__ == "__main__":
    main()
