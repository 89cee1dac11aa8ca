"""Makes dxf/other_program.dxf: a drawing another program made, for the tests
of a save over its own file. GDAL's DXF writer gives the frame (a 2004 drawing
with its full header, tables, blocks and objects):

    ogr2ogr -f DXF base.dxf src.csv -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO

from a CSV of four features (WKT,Layer,Text):
    "POINT (10 20 5)",Wells,
    "LINESTRING (0 0 1,10 5 2,20 0 3)",Roads,
    "POLYGON ((30 30,40 30,40 40,30 40,30 30))",Parcels,
    "POINT (15 25)",Labels,Hello

This script then puts in a block with an attribute definition, and entities
of other kinds at the start of the ENTITIES section (a line with heights, a
line weight and another application's extended data, a circle, a styled
text, a dimension, a leader, a 3-D solid, a region, an insert with its
attribute, an ellipse, a light polyline with an elevation), and widens the
header's extent to hold them: python3 make_dxf_other.py base.dxf dxf/other_program.dxf

dxf/other_program_1252_bin.dxf is the same drawing with text in code page
1252 (the block's attribute prompt "Id" made "Größe Šž", the text "North gate"
made "Nördliche Pforte Šž"), written as a binary drawing by ezdxf:
    d = ezdxf.readfile(the 1252 drawing); d.saveas(path, fmt='bin')
and the X and Y of $EXTMIN and $EXTMAX, which ezdxf sets to what it draws,
put back to (-10, -10) and (120, 120) in the file's bytes.
"""
import sys
src = open(sys.argv[1], newline='').read()
nl = '\r\n' if '\r\n' in src else '\n'
def ents(*groups):
    out = []
    for i in range(0, len(groups), 2):
        out.append('%3d' % groups[i] if groups[i] < 1000 else str(groups[i]))
        out.append(str(groups[i+1]))
    return nl.join(out) + nl
block = ents(0,'BLOCK',5,'3A0',100,'AcDbEntity',8,'0',100,'AcDbBlockBegin',2,'MARK',70,2,10,0.0,20,0.0,30,0.0,3,'MARK',1,'',
             0,'CIRCLE',5,'3A1',100,'AcDbEntity',8,'0',100,'AcDbCircle',10,0.0,20,0.0,30,0.0,40,1.5,
             0,'LINE',5,'3A2',100,'AcDbEntity',8,'0',100,'AcDbLine',10,-2.0,20,0.0,30,0.0,11,2.0,21,0.0,31,0.0,
             0,'ATTDEF',5,'3A3',100,'AcDbEntity',8,'0',100,'AcDbText',10,0.0,20,2.0,30,0.0,40,1.0,1,'?',100,'AcDbAttributeDefinition',3,'Id',2,'ID',70,0,
             0,'ENDBLK',5,'3A4',100,'AcDbEntity',8,'0',100,'AcDbBlockEnd')
extra = ents(
  # a line with heights, a line weight and another program's extended data
  0,'LINE',5,'3B0',100,'AcDbEntity',8,'Pipes',62,1,370,35,100,'AcDbLine',10,100.0,20,100.0,30,12.5,11,110.0,21,105.0,31,13.75,
    1001,'ACAD',1000,'inspected 2026',1040,3.25,
  0,'CIRCLE',5,'3B1',100,'AcDbEntity',8,'Trees',62,3,100,'AcDbCircle',10,50.0,20,60.0,30,0.0,40,2.0,
  0,'TEXT',5,'3B2',100,'AcDbEntity',8,'Names',100,'AcDbText',10,60.0,20,70.0,30,0.0,40,2.5,1,'North gate',50,30.0,7,'Standard',100,'AcDbText',
  0,'DIMENSION',5,'3B3',100,'AcDbEntity',8,'Dims',100,'AcDbDimension',2,'*D9',10,0.0,20,-5.0,30,0.0,11,5.0,21,-4.0,31,0.0,70,32,1,'<>',3,'Standard',
    100,'AcDbAlignedDimension',13,0.0,23,0.0,33,0.0,14,10.0,24,0.0,34,0.0,100,'AcDbRotatedDimension',
  0,'LEADER',5,'3B4',100,'AcDbEntity',8,'Dims',100,'AcDbLeader',3,'Standard',71,1,72,0,73,3,74,1,75,0,40,0.0,41,0.0,76,2,
    10,70.0,20,70.0,30,0.0,10,75.0,20,75.0,30,0.0,
  0,'3DSOLID',5,'3B5',100,'AcDbEntity',8,'Solids',100,'AcDbModelerGeometry',70,1,1,'400 26 1 0',1,'16 Autodesk AutoCAD 19 ASM 220.0.0.3000 NT 0',3,'additional data',
  0,'REGION',5,'3B6',100,'AcDbEntity',8,'Solids',100,'AcDbModelerGeometry',70,1,1,'region body 1',
  0,'INSERT',5,'3B7',100,'AcDbEntity',8,'Marks',100,'AcDbBlockReference',66,1,2,'MARK',10,80.0,20,20.0,30,0.0,41,2.0,42,2.0,43,1.0,50,45.0,
  0,'ATTRIB',5,'3B8',100,'AcDbEntity',8,'Marks',100,'AcDbText',10,80.0,20,24.0,30,0.0,40,1.0,1,'M-17',100,'AcDbAttribute',2,'ID',70,0,
  0,'SEQEND',5,'3B9',100,'AcDbEntity',8,'Marks',
  0,'ELLIPSE',5,'3BA',100,'AcDbEntity',8,'Trees',100,'AcDbEllipse',10,20.0,20,60.0,30,0.0,11,4.0,21,0.0,31,0.0,210,0.0,220,0.0,230,1.0,40,0.5,41,0.0,42,6.283185307179586,
  0,'LWPOLYLINE',5,'3BB',100,'AcDbEntity',8,'Fences',6,'CONTINUOUS',100,'AcDbPolyline',90,3,70,0,43,0.0,38,7.5,10,0.0,20,90.0,10,10.0,20,92.0,10,20.0,20,90.0,
)
i = src.index('ENDBLK', src.index('*Paper_Space'))
i = src.index(nl + '  0' + nl, i)
src = src[:i+len(nl)] + block + src[i+len(nl):]
# extra entities go right after the ENTITIES header
j = src.index('ENTITIES' + nl) + len('ENTITIES' + nl)
src = src[:j] + extra + src[j:]
src = src.replace('$EXTMIN'+nl+' 10'+nl+'0'+nl+' 20'+nl+'0'+nl, '$EXTMIN'+nl+' 10'+nl+'-10'+nl+' 20'+nl+'-10'+nl, 1)
src = src.replace('$EXTMAX'+nl+' 10'+nl+'40'+nl+' 20'+nl+'40'+nl, '$EXTMAX'+nl+' 10'+nl+'120'+nl+' 20'+nl+'120'+nl, 1)
open(sys.argv[2], 'w', newline='').write(src)
