#!/usr/bin/env python3
"""Writes fabric files of other systems for the tests, from the layouts the
readers follow: MOST DOBBY archives (.dby), JD&N archives (.dis) and
NedGraphics parameter files (.par).

    make_foreign.py most OUT.dby LAYOUT.json
    make_foreign.py jdn OUT.dis LAYOUT.json
    make_foreign.py par OUT.par WARP WEFT [--bad-signature]
    make_foreign.py members OUT.dby|OUT.dis LAYOUT.json (members given one by one)
    make_foreign.py weave OUT ROW... (a weave file; rows of "0"/"1", pick 0 first)
    make_foreign.py batch JOBS.json (several of the above in one start)

A LAYOUT is a JSON object; the keys are read below with their defaults."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zipfile


def block(text, size=256):
    raw = text.encode("latin-1")
    return raw + b"\0" * (size - len(raw))


def most_header(version="7.1"):
    out = block("MOST") + block("MOST DOBBY") + block(version, 20) + block("")
    for _ in range(3):
        out += block("MOST SOFTWARE") + b"\0" * 8 + block("")
    return out


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def weave_member(layout):
    weave = layout["weave"]  # rows (picks) of "0"/"1", one column per end
    picks, ends = len(weave), len(weave[0])
    out = most_header() + i32(ends, picks, ends, picks)
    for e in range(ends):
        out += bytes(1 if weave[p][e] == "1" else 0 for p in range(picks))
    if layout.get("truncate") == "weave":
        return out[: len(out) - picks]
    threading = layout["threading"]  # shaft (0-based) of each end, -1 none
    shafts = layout["shafts"]
    out += i32(len(threading), shafts)
    for t in threading:
        out += bytes(1 if t == k else 0 for k in range(shafts))
    selvedge = layout.get("selvedge")  # [w, h, card L, card M] or None
    if selvedge:
        w, h, cl, cm = selvedge
        out += i32(w, h) + b"\1" * (w * h) + i32(cl, cm)
        plan_shafts = cl if 2 <= cl < 65533 else shafts
    else:
        out += i32(0, 0) + b"\0" * 8
        plan_shafts = shafts
    plan = layout["liftplan"]  # rows (picks) of "0"/"1", one column per shaft
    for k in range(plan_shafts):
        out += bytes(1 if k < len(plan[p]) and plan[p][k] == "1" else 0 for p in range(picks))
    return out


def thread_record(code, name, screen, printed=None):
    rec = bytearray(380)
    c = code.encode("cp1254")[:29]
    rec[0 : len(c)] = c
    n = name.encode("cp1254")[:22]
    rec[269 : 269 + len(n)] = n
    rec[292:295] = bytes(screen)
    rec[296:299] = bytes(printed or screen)
    return bytes(rec)


def count16(n):
    return struct.pack("<HH", n, 0)


def colour_member(layout):
    out = most_header()
    for side in ("warp", "weft"):
        threads = layout.get(side, [])
        out += count16(len(threads))
        for t in threads:
            out += thread_record(t[0], t[1], t[2], t[3] if len(t) > 3 else None)
    out += bytes([1, 0, 0, 0]) + b"\0" * 4
    denting = layout.get("denting_digit", 0)
    out += count16(1) + bytes([denting, 0, 0, 0])
    variable = layout.get("variable", [])
    out += count16(len(variable)) + b"".join(bytes([v, 0, 0, 0]) for v in variable)
    out += count16(1) + b"\0" * 4 + count16(0) + count16(1) + b"\0" * 380 + count16(0)
    return out


def write_zip(out, members):
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            z.writestr(name, data)


def most(out, layout):
    stem = os.path.splitext(os.path.basename(out))[0]
    members = []
    if "weave" in layout:
        members.append((stem + layout.get("weave_suffix", ".MDY"), weave_member(layout)))
    if "densities" in layout:
        x, y = layout["densities"]
        members.append((stem + ".INI", ("[Dobby]\r\nTelCmX=%s\r\nTelCmY=%s\r\n" % (x, y)).encode()))
    if layout.get("colours") is not None:
        members.append((stem + ".V0", colour_member(layout["colours"])))
    write_zip(out, members)


# The design images made so far, by their rows: a batch converts each once.
design_images = {}


def jdn(out, layout):
    stem = os.path.splitext(os.path.basename(out))[0]
    members = [(stem + ".INF", "\r\n".join(layout.get("inf", [])).encode("latin-1") + b"\r\n")]
    if "ndl" in layout:
        members.append((stem + ".NDL", "\r\n".join(layout["ndl"]).encode("latin-1") + b"\r\n"))
    if "design" in layout and tuple(layout["design"]) in design_images:
        members.append((stem + ".RAP", design_images[tuple(layout["design"])]))
    elif "design" in layout:
        # Palette-index rows of one digit per pixel, as an 8-bit TIFF.
        rows = layout["design"]
        colours = ["#ff0000", "#0000ff", "#00ff00", "#ffff00"]
        with tempfile.TemporaryDirectory() as d:
            ppm = os.path.join(d, "d.ppm")
            with open(ppm, "w") as f:
                f.write("P3\n%d %d\n255\n" % (len(rows[0]), len(rows)))
                for r in rows:
                    for ch in r:
                        c = colours[int(ch)]
                        f.write("%d %d %d\n" % (int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16)))
            tif = os.path.join(d, "d.tif")
            subprocess.run(["convert", ppm, "-type", "Palette", "-compress", "None", tif], check=True)
            with open(tif, "rb") as f:
                design_images[tuple(rows)] = f.read()
                members.append((stem + ".RAP", design_images[tuple(rows)]))
    write_zip(out, members)


def members(out, layout):
    """Members given one by one: [name, how, value] with how "header" (a MOST
    header, then the hex bytes of value), "ints" (a MOST header, then value's
    32-bit numbers), "hex", "text" or "link" (a symbolic link to value)."""
    with zipfile.ZipFile(out, "w") as z:
        for name, how, value in layout["members"]:
            if how == "link":
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (0o120777 << 16)
                z.writestr(info, value)
                continue
            data = {
                "header": lambda v: most_header() + bytes.fromhex(v),
                "ints": lambda v: most_header() + i32(*v),
                "hex": bytes.fromhex,
                "text": lambda v: v.encode("latin-1"),
            }[how](value)
            z.writestr(name, data)


def utf16(text):
    return text.encode("utf-16-le")


def par(out, warp, weft, bad=False):
    sig = b"NedGraphics Weave Parameters"
    if bad:
        sig = b"NedGraphics Weave Parameterz"
    data = bytes([28]) + sig + b"\0" * 4 + bytes([3]) + b"abc" + b"\0" * 20
    for t in (warp, weft):
        raw = utf16(t)
        data += bytes([len(raw)]) + raw
    with open(out, "wb") as f:
        f.write(data)


def weave_file(out, rows):
    width = len(rows[0])
    data = b"#BINDING\n#DIM=%d %d\n#BATMAP=\n" % (width, len(rows))
    for r in rows:
        bits = bytearray((width + 7) // 8)
        for x, ch in enumerate(r):
            if ch == "1":
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bytes(bits)
    with open(out, "wb") as f:
        f.write(data + b"#END\n")


def make(kind, out, rest, layout=None):
    if kind == "weave":
        weave_file(out, rest)
        return
    if kind == "par":
        par(out, rest[0], rest[1], "--bad-signature" in rest)
        return
    if layout is None:
        with open(rest[0]) as f:
            layout = json.load(f)
    {"most": most, "jdn": jdn, "members": members}[kind](out, layout)


def main(argv):
    if argv[1] == "batch":
        # Several files in one start: a JSON list of [KIND, OUT, LAYOUT] for
        # the kinds that take a layout (the object itself) and [KIND, OUT,
        # ARG...] for the others.
        with open(argv[2]) as f:
            jobs = json.load(f)
        for job in jobs:
            kind, out = job[0], job[1]
            if kind in ("weave", "par"):
                make(kind, out, job[2:])
            else:
                make(kind, out, [], job[2])
        return 0
    make(argv[1], argv[2], argv[3:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
