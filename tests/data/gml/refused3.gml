<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:app="urn:example:app" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" numberMatched="10" numberReturned="10">
  <wfs:member>
    <app:site gml:id="site.1">
      <app:name>a</app:name>
      <app:geom><gml:Point gml:id="p1"><gml:pos>10 20</gml:pos></gml:Point></app:geom>
      <app:note>first shape</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.2">
      <app:name>arc</app:name>
      <app:geom><gml:Curve gml:id="c2"><gml:segments><gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc></gml:segments></gml:Curve></app:geom>
      <app:note>an arc &amp; its &lt;values&gt;</app:note>
      <app:owner xlink:href="#party.7"/>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.3">
      <app:name>b</app:name>
      <app:geom><gml:Point gml:id="p3"><gml:pos>1 2</gml:pos></gml:Point></app:geom>
      <app:note>point</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.4">
      <app:name>arcs</app:name>
      <app:geom><gml:Curve gml:id="c4"><gml:segments><gml:LineStringSegment><gml:posList>-2 0 0 0</gml:posList></gml:LineStringSegment><gml:ArcString><gml:posList>0 0 1 1 2 0 3 -1 4 0</gml:posList></gml:ArcString></gml:segments></gml:Curve></app:geom>
      <app:note>a line and an arc string</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.5">
      <app:name>circle</app:name>
      <app:geom><gml:Curve gml:id="c5"><gml:segments><gml:Circle><gml:posList>5 5 6 6 7 5</gml:posList></gml:Circle></gml:segments></gml:Curve></app:geom>
      <app:note xsi:nil="true"/>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.6">
      <app:name>e</app:name>
      <app:geom><gml:LineString gml:id="l6"><gml:posList>0 0 3 4 5 0</gml:posList></gml:LineString></app:geom>
      <app:note>line</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.7">
      <app:name>spline</app:name>
      <app:geom><gml:Curve gml:id="c7"><gml:segments><gml:CubicSpline><gml:posList>0 0 1 2 2 1 3 3</gml:posList><gml:vectorAtStart>1 0</gml:vectorAtStart><gml:vectorAtEnd>1 0</gml:vectorAtEnd></gml:CubicSpline></gml:segments></gml:Curve></app:geom>
      <app:note>Łódź spline</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.8">
      <app:name>mixed</app:name>
      <app:geom><gml:MultiGeometry gml:id="m8"><gml:geometryMember><gml:Point gml:id="m8p"><gml:pos>8 8</gml:pos></gml:Point></gml:geometryMember><gml:geometryMember><gml:LineString gml:id="m8l"><gml:posList>8 9 9 9</gml:posList></gml:LineString></gml:geometryMember></gml:MultiGeometry></app:geom>
      <app:note>a point and a line</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.9">
      <app:name>badtext</app:name>
      <app:geom><gml:LineString gml:id="l9"><gml:posList>0 0 1 1 2 x</gml:posList></gml:LineString></app:geom>
      <app:note>coordinates that hold no number</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.10">
      <app:name>z</app:name>
      <app:geom><gml:Point gml:id="p10"><gml:pos>30 40</gml:pos></gml:Point></app:geom>
      <app:note>last shape</app:note>
    </app:site>
  </wfs:member>
</wfs:FeatureCollection>
