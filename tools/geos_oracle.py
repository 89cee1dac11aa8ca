#!/usr/bin/python3
"""Answers geometry questions for the topology tests with GEOS (through
python3-shapely), one request per input line, one answer line per request.

Geometry travels as WKB hex. Requests (fields separated by blanks):
  relate A B                -> the DE-9IM matrix, endpoint boundary rule
  overlay OP A B OURS       -> area of GEOS's result, area of (ours sym-diff
                               GEOS), 1/0 ours is valid  (OP: union
                               intersection difference symdiff)
  lines OP A B OURS         -> length of GEOS's result, length of ours,
                               Hausdorff distance between them (-1 when
                               either is empty)
  evenodd RINGS OURS        -> area of the even-odd region of the rings (a
                               multipolygon of one-ring polygons), area of
                               (ours sym-diff that region), 1/0 ours is valid
  unary OURS A1 A2 ...      -> area of GEOS's union, area of (ours sym-diff it)
  unaryparts BOX OURS A1 .. -> the same, then the area of (ours sym-diff it)
                               within polygon BOX, the number of polygons of
                               GEOS's union and of ours, 1/0 ours is valid
  windowparts BOX OURS A1 .. -> the area of the union within polygon BOX
                               computed from the members cut to BOX in exact
                               rational arithmetic (GEOS's own union strays
                               near the data when a member reaches 1e15), the
                               area of (ours within BOX sym-diff it), the
                               number of polygons of GEOS's union and of ours,
                               1/0 ours is valid
  valid A                   -> 1/0
  exported A                -> 1/0 A is valid, area of A
  exportedwkt T             -> the same of well-known text T (hex of its bytes)
"""
import ctypes
import sys
from fractions import Fraction

from shapely import wkb, wkt
from shapely.geometry import Polygon
from shapely.geos import lgeos
from shapely.ops import unary_union
from shapely.validation import make_valid

lgeos._lgeos.GEOSRelateBoundaryNodeRule_r.restype = ctypes.c_void_p
lgeos._lgeos.GEOSRelateBoundaryNodeRule_r.argtypes = [
    ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
lgeos._lgeos.GEOSFree_r.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
ENDPOINT_RULE = 2


def load(text):
    if text == "-":
        return None
    return wkb.loads(text, hex=True)


def relate(a, b):
    ptr = lgeos._lgeos.GEOSRelateBoundaryNodeRule_r(lgeos.geos_handle, a._geom, b._geom,
                                                     ENDPOINT_RULE)
    text = ctypes.string_at(ptr).decode()
    lgeos._lgeos.GEOSFree_r(lgeos.geos_handle, ptr)
    return text


def overlay(op, a, b):
    return {"union": a.union, "intersection": a.intersection, "difference": a.difference,
            "symdiff": a.symmetric_difference}[op](b)


def area_delta(ours, theirs):
    if ours is None:
        return theirs.area
    return ours.symmetric_difference(theirs).area


def even_odd(rings):
    region = None
    for poly in rings.geoms:
        piece = make_valid(poly)
        region = piece if region is None else region.symmetric_difference(piece)
    return region


def parts(shape):
    if shape is None or shape.is_empty:
        return 0
    return len(shape.geoms) if hasattr(shape, "geoms") else 1


def clip_ring(ring, bounds):
    """The ring cut to the box, exactly (Sutherland-Hodgman over fractions)."""
    xmin, ymin, xmax, ymax = (Fraction(v) for v in bounds)
    pts = [(Fraction(x), Fraction(y)) for x, y in list(ring.coords)[:-1]]
    for axis, above, at in ((0, True, xmin), (0, False, xmax), (1, True, ymin), (1, False, ymax)):
        def inside(p):
            return p[axis] >= at if above else p[axis] <= at
        out = []
        for i, p in enumerate(pts):
            q = pts[(i + 1) % len(pts)]
            if inside(p):
                out.append(p)
            if inside(p) != inside(q):
                t = (at - p[axis]) / (q[axis] - p[axis])
                out.append((p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t))
        pts = out
        if not pts:
            break
    return [(float(x), float(y)) for x, y in pts]


def window_union(members, box):
    pieces = []
    for member in members:
        for poly in (member.geoms if hasattr(member, "geoms") else [member]):
            shell = clip_ring(poly.exterior, box.bounds)
            if len(shell) < 3:
                continue
            holes = [clip_ring(h, box.bounds) for h in poly.interiors]
            piece = Polygon(shell, [h for h in holes if len(h) >= 3]).buffer(0)
            pieces.append(piece)
    return unary_union(pieces)


def answer(fields):
    kind = fields[0]
    if kind == "relate":
        return relate(load(fields[1]), load(fields[2]))
    if kind == "overlay":
        a, b, ours = load(fields[2]), load(fields[3]), load(fields[4])
        theirs = overlay(fields[1], a, b)
        valid = 1 if ours is None or ours.is_valid else 0
        return "%.17g %.17g %d" % (theirs.area, area_delta(ours, theirs), valid)
    if kind == "lines":
        a, b, ours = load(fields[2]), load(fields[3]), load(fields[4])
        theirs = overlay(fields[1], a, b)
        mine = 0.0 if ours is None else ours.length
        if ours is None or theirs.is_empty:
            h = -1.0
        else:
            h = ours.hausdorff_distance(theirs)
        return "%.17g %.17g %.17g" % (theirs.length, mine, h)
    if kind == "evenodd":
        region, ours = even_odd(load(fields[1])), load(fields[2])
        valid = 1 if ours is None or ours.is_valid else 0
        return "%.17g %.17g %d" % (region.area, area_delta(ours, region), valid)
    if kind == "unary":
        ours = load(fields[1])
        theirs = unary_union([load(f) for f in fields[2:]])
        return "%.17g %.17g" % (theirs.area, area_delta(ours, theirs))
    if kind == "unaryparts":
        box, ours = load(fields[1]), load(fields[2])
        theirs = unary_union([load(f) for f in fields[3:]])
        delta = theirs if ours is None else ours.symmetric_difference(theirs)
        return "%.17g %.17g %.17g %d %d %d" % (
            theirs.area, delta.area, delta.intersection(box).area, parts(theirs),
            parts(ours), 1 if ours is None or ours.is_valid else 0)
    if kind == "windowparts":
        box, ours = load(fields[1]), load(fields[2])
        members = [load(f) for f in fields[3:]]
        exact = window_union(members, box)
        mine = Polygon() if ours is None else ours.intersection(box)
        theirs = unary_union(members)
        return "%.17g %.17g %d %d %d" % (
            exact.area, mine.symmetric_difference(exact).area, parts(theirs), parts(ours),
            1 if ours is None or ours.is_valid else 0)
    if kind == "valid":
        return "1" if load(fields[1]).is_valid else "0"
    if kind in ("exported", "exportedwkt"):
        if kind == "exported":
            shape = load(fields[1])
        else:
            shape = wkt.loads(bytes.fromhex(fields[1]).decode())
        return "%d %.17g" % (1 if shape.is_valid else 0, shape.area)
    raise ValueError("unknown request " + kind)


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        try:
            print(answer(fields))
        except Exception as error:  # noqa: BLE001 - reported to the test
            print("error " + str(error).replace("\n", " "))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
