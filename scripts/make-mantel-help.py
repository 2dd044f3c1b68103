#!/usr/bin/env python3
"""Writes mantel's help document pdf/mantel-EN.pdf from the text below: one
or more A4 pages of Helvetica text, made without outside tools so that the
file is the same wherever it is made. Run it again after changing the text."""
import os
import sys

TITLE = "Mantelora - the drape program"
TEXT = """\
# Starting
Start mantel with a model photograph or a drape project: mantel model.png,
or mantel dress.drape. File > Open model (Ctrl+O), File > Open project and
the Projects, Models and Textures buttons open them later; File > Open
texture adds a fabric picture to the texture panel on the right.
# Regions
A region is a surface of the photograph that a texture, a colour or a hole
dresses. Regions > New polygon (Ctrl+R): click the outline point by point,
click the first point (or button 3) to close it. Regions > New flood region
(Ctrl+F): click seeds in areas of like colour, set the tolerance, Finish
(Return or Escape). Regions > Border region takes the whole picture.
Button 1 selects a region, drags its points; button 2 inserts or deletes a
point; Shift follows neighbouring outlines. Edit > Undo (Ctrl+Z) and Redo
(Ctrl+Y) step through the region edits.
# Mapping
Mapping > Texture mapping opens the mapping window: one column a region, one
row a map. Click a texture on the panel, then button 3 on a region to dress
it. The keys c, t and h make the selected region a colour, a texture or a
hole; s steps its shading. Drag in a textured region to move the texture;
a double click anchors it. The grid window (Ctrl+G) bends the texture along
vectors drawn over folds and seams.
# Views
The keys i, r, e and d choose the view: the model, the model and regions,
the drape and regions, the drape alone. f fits the picture to the window; + and - zoom;
Ctrl and the mouse wheel zoom at the pointer.
# Saving and printing
File > Save project (Ctrl+S) writes the .drape project with its model,
regions, maps and textures. File > Export (Ctrl+E) writes the drape as
JPEG, PNG or TIFF. File > Print (Ctrl+P) prints to a queue or, with Print
to file, writes the printer type chosen into a file on the Desktop, in the
print folder or in the export folder.
"""


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def page_streams(lines):
    pages, cur, y = [], [], 780
    for kind, text in lines:
        need = 26 if kind == "h" else 15
        if y - need < 50:
            pages.append(cur)
            cur, y = [], 780
        if kind == "h":
            y -= 10
            cur.append("BT /F2 13 Tf 56 %d Td (%s) Tj ET" % (y, esc(text)))
            y -= 16
        else:
            cur.append("BT /F1 10.5 Tf 56 %d Td (%s) Tj ET" % (y, esc(text)))
            y -= 15
    pages.append(cur)
    return ["\n".join(p).encode("latin-1") for p in pages]


def main(out):
    lines = [("h", TITLE)]
    for raw in TEXT.splitlines():
        lines.append(("h", raw[2:]) if raw.startswith("# ") else ("t", raw))
    streams = page_streams(lines)
    objs = []
    n = len(streams)
    kids = " ".join("%d 0 R" % (5 + 2 * i) for i in range(n))
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)).encode())
    objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    for i, s in enumerate(streams):
        objs.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
                     "/F2 4 0 R >> >> /Contents %d 0 R >>" % (6 + 2 * i)).encode())
        objs.append(b"<< /Length %d >>\nstream\n" % len(s) + s + b"\nendstream")
    data = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R /Info << /Title (%s) >> >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objs) + 1, esc(TITLE).encode(), xref)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "pdf", "mantel-EN.pdf"))
