<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection
     gml:id="aFeatureCollection"
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:schemaLocation="http://ogr.maptools.org/ gdal32epsg.xsd"
     xmlns:ogr="http://ogr.maptools.org/"
     xmlns:gml="http://www.opengis.net/gml/3.2">
  <gml:boundedBy><gml:Envelope srsName="http://www.opengis.net/def/crs/EPSG/0/4326"><gml:lowerCorner>-30 -70</gml:lowerCorner><gml:upperCorner>52.5 13.25</gml:upperCorner></gml:Envelope></gml:boundedBy>
                                                                                                                                                   
  <ogr:featureMember>
    <ogr:geo gml:id="geo.0">
      <gml:boundedBy><gml:Envelope srsName="http://www.opengis.net/def/crs/EPSG/0/4326"><gml:lowerCorner>52.5 13.25</gml:lowerCorner><gml:upperCorner>52.5 13.25</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:Point srsName="http://www.opengis.net/def/crs/EPSG/0/4326" gml:id="geo.geom.0"><gml:pos>52.5 13.25</gml:pos></gml:Point></ogr:geometryProperty>
      <ogr:name>berlin</ogr:name>
    </ogr:geo>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:geo gml:id="geo.1">
      <gml:boundedBy><gml:Envelope srsName="http://www.opengis.net/def/crs/EPSG/0/4326"><gml:lowerCorner>48.85 -0.125</gml:lowerCorner><gml:upperCorner>51.5 2.35</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:LineString srsName="http://www.opengis.net/def/crs/EPSG/0/4326" gml:id="geo.geom.1"><gml:posList>48.85 2.35 51.5 -0.125</gml:posList></gml:LineString></ogr:geometryProperty>
      <ogr:name>line</ogr:name>
    </ogr:geo>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:geo gml:id="geo.2">
      <gml:boundedBy><gml:Envelope srsName="http://www.opengis.net/def/crs/EPSG/0/4326"><gml:lowerCorner>-30 -70</gml:lowerCorner><gml:upperCorner>51 11</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:MultiSurface srsName="http://www.opengis.net/def/crs/EPSG/0/4326" gml:id="geo.geom.2"><gml:surfaceMember><gml:Polygon gml:id="geo.geom.2.0"><gml:exterior><gml:LinearRing><gml:posList>50 10 50 11 51 11 50 10</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon gml:id="geo.geom.2.1"><gml:exterior><gml:LinearRing><gml:posList>-30 -70 -30 -69 -29 -69 -30 -70</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></ogr:geometryProperty>
      <ogr:name>areas</ogr:name>
    </ogr:geo>
  </ogr:featureMember>
</ogr:FeatureCollection>
