<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:app="urn:example:app" numberMatched="3" numberReturned="3" timeStamp="2024-01-01T00:00:00Z">
  <wfs:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::4326"><gml:lowerCorner>50 10</gml:lowerCorner><gml:upperCorner>51 11</gml:upperCorner></gml:Envelope></wfs:boundedBy>
  <wfs:member>
    <app:company gml:id="company.1">
      <gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::4326"><gml:lowerCorner>50.5 10.5</gml:lowerCorner><gml:upperCorner>50.5 10.5</gml:upperCorner></gml:Envelope></gml:boundedBy>
      <app:name>Acme  Corp GmbH</app:name>
      <app:boardMember>Alice</app:boardMember>
      <app:geom><gml:Point gml:id="p1" srsName="urn:ogc:def:crs:EPSG::4326"><gml:pos>50.5 10.5</gml:pos></gml:Point></app:geom>
      <app:staffMember>Bob</app:staffMember>
    </app:company>
  </wfs:member>
  <wfs:member>
    <app:company gml:id="company.2">
      <app:name>Beta</app:name>
      <app:boardMember>Carol</app:boardMember>
      <app:geom><gml:Polygon gml:id="s2" srsName="urn:ogc:def:crs:EPSG::4326"><gml:exterior><gml:LinearRing><gml:posList>50 10 50 11 51 11 50 10</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geom>
      <app:staffMember>Dan</app:staffMember>
    </app:company>
  </wfs:member>
  <wfs:member>
    <app:company gml:id="company.3">
      <app:name>Gamma</app:name>
      <app:boardMember>Erin</app:boardMember>
      <app:geom><gml:LineString gml:id="l3" srsName="urn:ogc:def:crs:EPSG::4326"><gml:posList>50.25 10.75 50.5 10.5</gml:posList></gml:LineString></app:geom>
      <app:staffMember>Frank</app:staffMember>
    </app:company>
  </wfs:member>
</wfs:FeatureCollection>
