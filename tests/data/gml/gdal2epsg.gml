<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:schemaLocation="http://ogr.maptools.org/ gdal2epsg.xsd"
     xmlns:ogr="http://ogr.maptools.org/"
     xmlns:gml="http://www.opengis.net/gml">
  <gml:boundedBy>
    <gml:Box>
      <gml:coord><gml:X>-70</gml:X><gml:Y>-30</gml:Y></gml:coord>
      <gml:coord><gml:X>13.25</gml:X><gml:Y>52.5</gml:Y></gml:coord>
    </gml:Box>
  </gml:boundedBy>
                                                                                                                                                     
  <gml:featureMember>
    <ogr:geo fid="geo.0">
      <ogr:geometryProperty><gml:Point srsName="EPSG:4326"><gml:coordinates>13.25,52.5</gml:coordinates></gml:Point></ogr:geometryProperty>
      <ogr:name>berlin</ogr:name>
    </ogr:geo>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:geo fid="geo.1">
      <ogr:geometryProperty><gml:LineString srsName="EPSG:4326"><gml:coordinates>2.35,48.85 -0.125,51.5</gml:coordinates></gml:LineString></ogr:geometryProperty>
      <ogr:name>line</ogr:name>
    </ogr:geo>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:geo fid="geo.2">
      <ogr:geometryProperty><gml:MultiPolygon srsName="EPSG:4326"><gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>10,50 11,50 11,51 10,50</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></gml:polygonMember><gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>-70,-30 -69,-30 -69,-29 -70,-30</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></gml:polygonMember></gml:MultiPolygon></ogr:geometryProperty>
      <ogr:name>areas</ogr:name>
    </ogr:geo>
  </gml:featureMember>
</ogr:FeatureCollection>
