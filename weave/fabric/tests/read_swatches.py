#!/usr/bin/env python3
"""Reads a swatch file (.aco) or a colour book (.acb) with the published
layouts alone and prints what it holds, one colour a line."""
import struct
import sys


def u16(data, at):
    return struct.unpack_from(">H", data, at)[0], at + 2


def book_string(data, at):
    (n,) = struct.unpack_from(">I", data, at)
    at += 4
    text = data[at:at + 2 * n].decode("utf-16-be")
    return text.rstrip("\0"), at + 2 * n


def aco(data):
    at, out = 0, []
    while at < len(data):
        version, at = u16(data, at)
        count, at = u16(data, at)
        out.append("v%d %d" % (version, count))
        rows = []
        for _ in range(count):
            space, v0, v1, v2, v3 = struct.unpack_from(">Hhhhh", data, at)
            at += 10
            if space == 7:
                values = (struct.unpack(">H", struct.pack(">h", v0))[0], v1, v2)
            else:
                values = tuple(struct.unpack(">H", struct.pack(">h", v))[0] for v in (v0, v1, v2))
            name = ""
            if version == 2:
                name, at = book_string(data, at)
            rows.append("%d %d %d %d %s" % ((space,) + values + (name,)))
        if version == 2:
            out.extend(rows)
    return out


def acb(data):
    assert data[:4] == b"8BCB"
    at = 4
    version, at = u16(data, at)
    assert version == 1
    _ident, at = u16(data, at)
    title, at = book_string(data, at)
    prefix, at = book_string(data, at)
    suffix, at = book_string(data, at)
    description, at = book_string(data, at)
    count, at = u16(data, at)
    page, at = u16(data, at)
    _selector, at = u16(data, at)
    space, at = u16(data, at)
    out = ["book %s|%s|%s|%s %d page %d space %d" % (title, prefix, suffix, description, count, page, space)]
    width = 4 if space == 2 else 3
    for _ in range(count):
        name, at = book_string(data, at)
        code = data[at:at + 6].decode("ascii")
        at += 6
        values = data[at:at + width]
        at += width
        out.append("%s|%s|%s" % (name, code, " ".join(str(v) for v in values)))
    return out


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    lines = acb(data) if path.endswith(".acb") else aco(data)
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
