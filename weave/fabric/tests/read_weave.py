#!/usr/bin/env python3
"""Prints the weave of the first weave section of a keyword file, one row of
0 and 1 per pick, read without the program's code (zlib blocks only)."""
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
pos = data.index(b'#BINDING\n') + len(b'#BINDING\n')
ends = picks = shafts = 0
threading = plan = weave = None
while True:
    end = data.index(b'\n', pos)
    line = data[pos:end].decode('latin-1')
    pos = end + 1
    if line == '#END':
        break
    if line.startswith('#DIM='):
        sizes, shafts = line[5:].split(',')
        ends, picks = (int(v) for v in sizes.split())
        shafts = int(shafts)
    elif line.split('=')[0] in ('#HARNUNDS', '#BUTMAP', '#BETMAP'):
        count = int(line.split('=')[1])
        block = zlib.decompress(data[pos:pos + count])
        pos += count
        if line.startswith('#HARNUNDS'):
            threading = list(block)
        elif line.startswith('#BUTMAP'):
            plan = block
        else:
            weave = block
for p in range(picks):
    row = ''
    for e in range(ends):
        if weave is not None:
            bit = (weave[p * ((ends + 7) // 8) + e // 8] >> (7 - e % 8)) & 1
        else:
            n = threading[e] * picks + picks - 1 - p
            bit = (plan[n >> 3] >> (n & 7)) & 1
        row += str(bit)
    print(row)
