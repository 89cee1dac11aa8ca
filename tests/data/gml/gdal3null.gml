<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:schemaLocation="http://ogr.maptools.org/ gdal3null.xsd"
     xmlns:ogr="http://ogr.maptools.org/"
     xmlns:gml="http://www.opengis.net/gml">
  <gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>3 4</gml:upperCorner></gml:Envelope></gml:boundedBy>
                                                                                                                                                                                                                   
  <ogr:featureMember>
    <ogr:nulls gml:id="nulls.0">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>1 2</gml:lowerCorner><gml:upperCorner>1 2</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:Point><gml:pos>1 2</gml:pos></gml:Point></ogr:geometryProperty>
      <ogr:name>a</ogr:name>
      <ogr:note xsi:nil="true"/>
    </ogr:nulls>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:nulls gml:id="nulls.1">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>1 1</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></ogr:geometryProperty>
      <ogr:name xsi:nil="true"/>
      <ogr:note>b</ogr:note>
    </ogr:nulls>
  </ogr:featureMember>
  <ogr:featureMember>
    <ogr:nulls gml:id="nulls.2">
      <gml:boundedBy><gml:Envelope><gml:lowerCorner>3 4</gml:lowerCorner><gml:upperCorner>3 4</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <ogr:geometryProperty><gml:Point><gml:pos>3 4</gml:pos></gml:Point></ogr:geometryProperty>
      <ogr:name>c</ogr:name>
      <ogr:note>d</ogr:note>
    </ogr:nulls>
  </ogr:featureMember>
</ogr:FeatureCollection>
