<?xml version="1.0" encoding="ISO-8859-1"?>
<Places xmlns="urn:example:places" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember><site><name>a</name><geom><gml:Point><gml:coordinates>10,20</gml:coordinates></gml:Point></geom><note>first shape</note></site></gml:featureMember>
  <gml:featureMember>
    <site>
      <name>arc</name>
      <geom><gml:Curve><gml:segments><gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc></gml:segments></gml:Curve></geom>
      <note>an arc in
 two lines, Grüße</note>
    </site>
  </gml:featureMember>
  <gml:featureMember><site><name>b</name><geom><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></geom><note>point à côté</note></site></gml:featureMember>
  <gml:featureMember><site><name>badtext</name><geom><gml:LineString><gml:coordinates>0,0 1,1 2,x</gml:coordinates></gml:LineString></geom><note>coordinates that hold no number</note></site></gml:featureMember>
  <gml:featureMember><site><name>e</name><geom><gml:LineString><gml:coordinates>0,0 3,4 5,0</gml:coordinates></gml:LineString></geom><note>line</note></site></gml:featureMember>
  <gml:featureMember><site><name>spline</name><geom><gml:Curve><gml:segments><gml:BSpline><gml:posList>0 0 1 2 2 1 3 3</gml:posList><gml:degree>3</gml:degree></gml:BSpline></gml:segments></gml:Curve></geom><note>a spline <![CDATA[<kept>]]></note></site></gml:featureMember>
  <gml:featureMember><site><name>mixed</name><geom><gml:MultiGeometry><gml:geometryMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>0,0 1,0 1,1 0,0</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></gml:geometryMember><gml:geometryMember><gml:Point><gml:coordinates>8,8</gml:coordinates></gml:Point></gml:geometryMember></gml:MultiGeometry></geom><note>a polygon and a point</note></site></gml:featureMember>
  <gml:featureMember><site><name>z</name><geom><gml:Point><gml:coordinates>30,40</gml:coordinates></gml:Point></geom><note>last shape</note></site></gml:featureMember>
</Places>
