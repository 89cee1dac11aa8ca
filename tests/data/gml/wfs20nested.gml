<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:app="urn:example:app" xmlns:xlink="http://www.w3.org/1999/xlink" numberMatched="unknown" numberReturned="0" timeStamp="2024-01-01T00:00:00Z">
  <wfs:member>
    <wfs:FeatureCollection numberMatched="2" numberReturned="2" timeStamp="2024-01-01T00:00:00Z">
      <wfs:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::4258"><gml:lowerCorner>48 11</gml:lowerCorner><gml:upperCorner>49 12</gml:upperCorner></gml:Envelope></wfs:boundedBy>
      <wfs:member>
        <app:town gml:id="town.1">
          <app:name>Grünwald</app:name>
          <app:geom><gml:Point gml:id="town.1.g" srsName="urn:ogc:def:crs:EPSG::4258"><gml:pos>48.04 11.52</gml:pos></gml:Point></app:geom>
          <app:mayor>Jan</app:mayor>
        </app:town>
      </wfs:member>
      <wfs:member>
        <app:town gml:id="town.2">
          <app:name>Second</app:name>
          <app:geom><gml:Point gml:id="town.2.g" srsName="urn:ogc:def:crs:EPSG::4258"><gml:pos>49 12</gml:pos></gml:Point></app:geom>
          <app:mayor>Eva</app:mayor>
        </app:town>
      </wfs:member>
    </wfs:FeatureCollection>
  </wfs:member>
  <wfs:member>
    <wfs:FeatureCollection numberMatched="2" numberReturned="2" timeStamp="2024-01-01T00:00:00Z">
      <wfs:member>
        <app:town gml:id="town.3">
          <app:name>Third</app:name>
          <app:geom xlink:href="#town.1.g"/>
          <app:mayor>Ola</app:mayor>
        </app:town>
      </wfs:member>
      <wfs:member>
        <app:town gml:id="town.4">
          <app:name>Fourth</app:name>
          <app:geom><gml:Point gml:id="town.4.g" srsName="http://www.opengis.net/def/crs/EPSG/0/4258"><gml:pos>47.5 11.25</gml:pos></gml:Point></app:geom>
          <app:mayor>Ida</app:mayor>
        </app:town>
      </wfs:member>
    </wfs:FeatureCollection>
  </wfs:member>
  <wfs:additionalObjects>
    <wfs:SimpleFeatureCollection>
      <wfs:member>
        <app:town gml:id="town.5">
          <app:name>Extra</app:name>
          <app:geom><gml:Point gml:id="town.5.g" srsName="urn:ogc:def:crs:EPSG::4258"><gml:pos>47 11</gml:pos></gml:Point></app:geom>
          <app:mayor>Max</app:mayor>
        </app:town>
      </wfs:member>
    </wfs:SimpleFeatureCollection>
  </wfs:additionalObjects>
</wfs:FeatureCollection>
