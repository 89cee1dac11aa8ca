#!/usr/bin/env bash
# Remakes the Latin-1 fixtures of the code-page tests with GDAL's ogr2ogr:
#   shp/latin1-ldid   language driver byte 0x57, no .cpg
#   shp/latin1-cpg    language driver byte 0, a .cpg "ISO-8859-1"
#   mif/latin1        Charset "WindowsLatin1"
#   tab/latin1        a native table, Charset "WindowsLatin1"
# Usage: bash tests/data/make_codepages.sh   (needs gdal-bin)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/latin1.csv" <<'CSV'
WKT,NAME,CODE
"POINT (10 50)",Grünwald,1
"POINT (11.5 51.25)",Café Zürich «ß»,2
"POINT (12 52)",,3
CSV
echo '"String","String(24)","Integer(5)"' > "$work/latin1.csvt"
common=(-oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO)

rm -f "$here"/shp/latin1-* "$here"/mif/latin1.* "$here"/tab/latin1.*
ogr2ogr -q -f "ESRI Shapefile" "$here/shp/latin1-cpg.shp" "$work/latin1.csv" "${common[@]}" \
  -lco ENCODING=ISO-8859-1
# The same table with the code page in its language driver byte (29) only.
for ext in shp shx dbf; do cp "$here/shp/latin1-cpg.$ext" "$here/shp/latin1-ldid.$ext"; done
printf '\x57' | dd of="$here/shp/latin1-ldid.dbf" bs=1 seek=29 conv=notrunc status=none
ogr2ogr -q -f "MapInfo File" "$here/mif/latin1.mif" "$work/latin1.csv" "${common[@]}" \
  -dsco FORMAT=MIF -lco ENCODING=CP1252
ogr2ogr -q -f "MapInfo File" "$here/tab/latin1.tab" "$work/latin1.csv" "${common[@]}" \
  -lco ENCODING=CP1252

# Fuzz seeds, in each harness's input layout. The shapefile harness takes the
# last 16 bytes of its input as the ".cpg" companion.
fuzz="$here/../../fuzz/corpus"
/usr/bin/python3 - "$here" "$fuzz" <<'PY'
import struct, sys
data, fuzz = sys.argv[1], sys.argv[2]
def parts(stem, exts):
    return [open(data + "/" + stem + ext, "rb").read() for ext in exts]
for name, tail in (("latin1-ldid", b""), ("latin1-cpg", b"ISO-8859-1")):
    p = parts("shp/" + name, (".shp", ".shx", ".dbf"))
    open(fuzz + "/shapefile/seed-" + name, "wb").write(
        struct.pack("<II", len(p[0]), len(p[1])) + b"".join(p) + tail)
p = parts("mif/latin1", (".mif", ".mid"))
open(fuzz + "/mif/seed-latin1", "wb").write(struct.pack("<I", len(p[0])) + b"".join(p))
p = parts("tab/latin1", (".tab", ".map", ".id", ".dat"))
open(fuzz + "/tab/seed-latin1", "wb").write(
    struct.pack("<III", len(p[0]), len(p[1]), len(p[2])) + b"".join(p))
PY
