<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection
     gml:id="aFeatureCollection"
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:schemaLocation="http://ogr.maptools.org/ gdal32multi.xsd"
     xmlns:ogr="http://ogr.maptools.org/"
     xmlns:gml="http://www.opengis.net/gml/3.2">
  <gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>23 25</gml:upperCorner></gml:Envelope></gml:boundedBy>
                                                                                                                                                                                                                 
  <ogr:featureMember>
    <ogr:multi gml:id="multi.0">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>10 10</gml:lowerCorner><gml:upperCorner>23 25</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:MultiCurve gml:id="multi.geom.0"><gml:curveMember><gml:LineString gml:id="multi.geom.0.0"><gml:posList>10 10 11 12</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:LineString gml:id="multi.geom.0.1"><gml:posList>20 20 21 22 23 25</gml:posList></gml:LineString></gml:curveMember></gml:MultiCurve></ogr:geometryProperty>
      <ogr:name>lines</ogr:name>
    </ogr:multi>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:multi gml:id="multi.1">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>21 21</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:MultiSurface gml:id="multi.geom.1"><gml:surfaceMember><gml:Polygon gml:id="multi.geom.1.0"><gml:exterior><gml:LinearRing><gml:posList>0 0 10 0 10 10 0 10 0 0</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>2 2 2 4 4 4 4 2 2 2</gml:posList></gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon gml:id="multi.geom.1.1"><gml:exterior><gml:LinearRing><gml:posList>20 20 21 20 21 21 20 20</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></ogr:geometryProperty>
      <ogr:name>surfaces</ogr:name>
    </ogr:multi>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:multi gml:id="multi.2">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>1 2</gml:lowerCorner><gml:upperCorner>3 4</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:MultiPoint gml:id="multi.geom.2"><gml:pointMember><gml:Point gml:id="multi.geom.2.0"><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember><gml:pointMember><gml:Point gml:id="multi.geom.2.1"><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint></ogr:geometryProperty>
      <ogr:name>points</ogr:name>
    </ogr:multi>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:multi gml:id="multi.3">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1 1</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:Polygon gml:id="multi.geom.3"><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ogr:geometryProperty>
      <ogr:name>single</ogr:name>
    </ogr:multi>
  </ogr:featureMember>
</ogr:FeatureCollection>
