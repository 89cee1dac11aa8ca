<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:app="urn:example:app">
  <gml:featureMembers>
    <app:f gml:id="f.1">
      <app:name>composite curve</app:name>
      <app:geom><gml:CompositeCurve><gml:curveMember><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>1 1 2 0 3 0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>3 0 4 4</gml:posList></gml:LineString></gml:curveMember></gml:CompositeCurve></app:geom>
      <app:note xsi:nil="true"/>
    </app:f>
    <app:f gml:id="f.2">
      <app:name>ring of a curve and a line string</app:name>
      <app:geom><gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 0 10 0 10 10</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>10 10 0 10 0 0</gml:posList></gml:LineString></gml:curveMember></gml:Ring></gml:exterior><gml:interior><gml:Ring><gml:curveMember><gml:LineString><gml:posList>2 2 2 4 4 4</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>4 4 2 2</gml:posList></gml:LineString></gml:curveMember></gml:Ring></gml:interior></gml:Polygon></app:geom>
      <app:note>ring</app:note>
    </app:f>
    <app:f gml:id="f.3">
      <app:name>multi-curve of a curve, a line string and a composite</app:name>
      <app:geom><gml:MultiCurve><gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 0 1 0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>5 5 6 5 6 6</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:CompositeCurve><gml:curveMember><gml:LineString><gml:posList>7 7 8 8</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>8 8 9 7</gml:posList></gml:LineString></gml:curveMember></gml:CompositeCurve></gml:curveMember></gml:MultiCurve></app:geom>
      <app:note xsi:nil="true"></app:note>
    </app:f>
    <app:f gml:id="f.4">
      <app:name>composite surface</app:name>
      <app:geom><gml:CompositeSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>1 0 2 0 1 1 1 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:CompositeSurface></app:geom>
      <app:note>surface</app:note>
    </app:f>
    <app:f gml:id="f.5">
      <app:name>after them</app:name>
      <app:geom><gml:Point><gml:pos>9 9</gml:pos></gml:Point></app:geom>
      <app:note>last</app:note>
    </app:f>
  </gml:featureMembers>
</wfs:FeatureCollection>
