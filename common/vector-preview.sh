#!/bin/sh
# Renders the first page of a PDF, EPS, SVG or SVGZ file as a PNG on white,
# for the loader library's vector preview:
#   vector-preview.sh [OPTION...] SOURCE[0] OUTPUT.png
# Options before the two files are accepted and ignored, so the command can
# stand where a converter with its own options stood. "[0]" (the first page)
# is taken off the source name unless a file of that very name exists.
# Ghostscript renders PDF and EPS (with -dSAFER); rsvg-convert renders SVG.
set -u
[ $# -ge 2 ] || { echo "usage: vector-preview.sh [OPTION...] SOURCE[0] OUTPUT.png" >&2; exit 2; }
while [ $# -gt 2 ]; do shift; done
src=$1
out=$2
if [ ! -e "$src" ]; then
  case $src in *"[0]") src=${src%???} ;; esac
fi
[ -r "$src" ] || { echo "vector-preview.sh: cannot read $src" >&2; exit 1; }
resolution=${VECTOR_PREVIEW_DPI:-72}
lower=$(printf '%s' "$src" | tr 'A-Z' 'a-z')
case $lower in
  *.svg|*.svgz)
    exec rsvg-convert --background-color=white --format=png --output="$out" -- "$src" ;;
  *.eps)
    exec gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r"$resolution" \
      -dFirstPage=1 -dLastPage=1 -sOutputFile="$out" -- "$src" ;;
  *)
    exec gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r"$resolution" \
      -dFirstPage=1 -dLastPage=1 -sOutputFile="$out" -- "$src" ;;
esac
