"""Dumps a vector file as GDAL reads it: one line per feature, the FID, the
vertices of every part as the 16 hex digits of each double's bits (X/Y only) and the fields.
Used by make_formats.sh and, where GDAL is installed, by the tests' live checks.
With --digest (large files) each part is written as "#<vertices>:<FNV-1a 64 of its text>".
With --summary (the export round trips) the files are read from one process and
each is written as "## <path>", "#fields" and the field names, then per
feature the geometry name, its part count and its vertex count and the fields;
"#error ..." for a file GDAL cannot read. --typed reads the same way and adds
"#types" (GDAL's field types); integers then show every digit and reals the
shortest text that reads back as the double GDAL holds."""
import struct
import sys
from osgeo import gdal, ogr

ogr.UseExceptions()


def bits(v):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]


def parts(g):
    if g is None:
        return []
    name = g.GetGeometryName()
    if name in ("POINT",):
        return [[(g.GetX(), g.GetY())]]
    if name in ("LINESTRING", "LINEARRING"):
        return [[(g.GetX(i), g.GetY(i)) for i in range(g.GetPointCount())]]
    out = []
    for i in range(g.GetGeometryCount()):
        out.extend(parts(g.GetGeometryRef(i)))
    return out


def open_vector(path):
    # GDAL would leave a .gfs of its guesses beside a GML file it reads (in
    # the source tree, for the fixtures) and go by it on the next reading.
    options = ["WRITE_GFS=NO"] if path.lower().endswith(".gml") else []
    return gdal.OpenEx(path, gdal.OF_VECTOR, open_options=options)


def digest(text):
    h = 0xcbf29ce484222325
    for c in text.encode():
        h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def main(path, digested=False):
    ds = open_vector(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    for f in layer:
        cells = [str(f.GetFID())]
        for p in parts(f.GetGeometryRef()):
            text = " ".join(bits(x) + "," + bits(y) for x, y in p)
            cells.append("#%d:%s" % (len(p), digest(text)) if digested else text)
        line = ["|".join(cells)]
        for i in range(defn.GetFieldCount()):
            line.append(f.GetFieldAsString(i) if f.IsFieldSetAndNotNull(i) else "<null>")
        print("\t".join(line))


def summary(path):
    ds = open_vector(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    print("\t".join(["#fields"] + [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]))
    for f in layer:
        g = f.GetGeometryRef()
        p = parts(g)
        cells = ["%s|%d|%d" % (g.GetGeometryName() if g is not None else "NONE", len(p), sum(len(x) for x in p))]
        for i in range(defn.GetFieldCount()):
            cells.append(f.GetFieldAsString(i).replace("\t", "\\t").replace("\n", "\\n")
                         if f.IsFieldSetAndNotNull(i) else "<null>")
        print("\t".join(cells))


def typed(path):
    ds = open_vector(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    kinds = [defn.GetFieldDefn(i).GetFieldTypeName(defn.GetFieldDefn(i).GetType())
             for i in range(defn.GetFieldCount())]
    print("\t".join(["#fields"] + names))
    print("\t".join(["#types"] + kinds))
    for f in layer:
        cells = ["feature"]
        for i in range(defn.GetFieldCount()):
            if not f.IsFieldSetAndNotNull(i):
                cells.append("<null>")
            elif kinds[i] in ("Integer", "Integer64"):
                cells.append(str(f.GetFieldAsInteger64(i)))
            elif kinds[i] == "Real":
                cells.append(repr(f.GetFieldAsDouble(i)))
            else:
                cells.append(f.GetFieldAsString(i))
        print("\t".join(cells))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in ("--summary", "--typed"):
        read = summary if sys.argv[1] == "--summary" else typed
        for path in sys.argv[2:]:
            print("## " + path)
            sys.stdout.flush()
            try:
                read(path)
            except Exception as e:  # noqa: BLE001 - the failure is the answer
                print("#error " + str(e).replace("\n", " "))
        sys.exit(0)
    if len(sys.argv) > 1 and sys.argv[1] == "--many":
        for path in sys.argv[2:]:
            print("## " + path)
            sys.stdout.flush()
            try:
                main(path)
            except Exception as e:  # noqa: BLE001 - the failure is the answer
                print("#error " + str(e).replace("\n", " "))
    else:
        main(sys.argv[-1], "--digest" in sys.argv[1:-1])
