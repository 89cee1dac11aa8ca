<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:app="urn:example:app" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" numberMatched="6" numberReturned="6">
  <wfs:member>
    <app:site gml:id="site.1">
      <app:name>a</app:name>
      <app:geom><gml:Point gml:id="p1"><gml:pos>10 20</gml:pos></gml:Point></app:geom>
      <app:note>first shape</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.2">
      <app:name>lost</app:name>
      <app:note>geometry absent</app:note>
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
      <app:name>nil</app:name>
      <app:geom xsi:nil="true"/>
      <app:note>geometry nil</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.5">
      <app:name>e</app:name>
      <app:geom><gml:LineString gml:id="l5"><gml:posList>0 0 3 4 5 0</gml:posList></gml:LineString></app:geom>
      <app:note>line</app:note>
    </app:site>
  </wfs:member>
  <wfs:member>
    <app:site gml:id="site.6">
      <app:name>last</app:name>
      <app:geom/>
      <app:note>geometry empty</app:note>
    </app:site>
  </wfs:member>
</wfs:FeatureCollection>
