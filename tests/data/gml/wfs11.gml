<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" xmlns:app="urn:example:app" numberOfFeatures="3">
  <gml:boundedBy><gml:Envelope srsName="EPSG:4326"><gml:lowerCorner>0 0</gml:lowerCorner><gml:upperCorner>10 10</gml:upperCorner></gml:Envelope></gml:boundedBy>
  <gml:featureMembers>
    <app:road gml:id="road.1"><app:name>A1</app:name><app:lanes>2</app:lanes><app:geom><gml:LineString srsName="EPSG:4326"><gml:posList>0 0 1 1 2 0</gml:posList></gml:LineString></app:geom></app:road>
    <app:road gml:id="road.2"><app:name>B2</app:name><app:lanes>4</app:lanes><app:geom><gml:MultiCurve srsName="EPSG:4326"><gml:curveMember><gml:LineString><gml:posList>5 5 6 6</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>7 7 8 9</gml:posList></gml:LineString></gml:curveMember></gml:MultiCurve></app:geom></app:road>
    <app:road gml:id="road.3"><app:name>C3</app:name><app:lanes>1</app:lanes><app:geom><gml:Polygon srsName="EPSG:4326"><gml:exterior><gml:LinearRing><gml:posList>0 0 4 0 4 4 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geom></app:road>
  </gml:featureMembers>
</wfs:FeatureCollection>
