#!/usr/bin/env python3
"""Reads the interlacing of a WIF file (threading with a lift plan, or with a
tie-up and treadling) and prints one line per pick, pick 1 first, "1" for a
raised end. Written from the published WIF 1.1 layout alone."""
import sys


def sections(path):
    out, name = {}, None
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                name = line[1:-1].strip().lower()
                out.setdefault(name, {})
                continue
            if name is not None and "=" in line:
                key, value = line.split("=", 1)
                out[name][key.strip().lower()] = value.strip()
    return out


def numbers(text):
    return [int(v) for v in text.split(",") if v.strip()]


def main():
    s = sections(sys.argv[1])
    ends = int(s["warp"]["threads"])
    picks = int(s["weft"]["threads"])
    rising = s.get("weaving", {}).get("rising shed", "true").lower() in ("true", "yes", "1", "on")
    threading = {int(k): numbers(v) for k, v in s.get("threading", {}).items()}
    if "liftplan" in s:
        lifted = {int(k): set(numbers(v)) for k, v in s["liftplan"].items()}
    else:
        tieup = {int(k): set(numbers(v)) for k, v in s.get("tieup", {}).items()}
        lifted = {}
        for p, treadles in s.get("treadling", {}).items():
            shafts = set()
            for t in numbers(treadles):
                shafts |= tieup.get(t, set())
            lifted[int(p)] = shafts
    for p in range(1, picks + 1):
        row = []
        for e in range(1, ends + 1):
            up = any(sh in lifted.get(p, set()) for sh in threading.get(e, []))
            row.append("1" if up == rising else "0")
        print("".join(row))


if __name__ == "__main__":
    main()
