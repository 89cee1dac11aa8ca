<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" xmlns:ex="http://example.com/ex">
  <gml:featureMember>
    <ex:parcel gml:id="p.1">
      <ex:name>p1</ex:name>
      <ex:owner><ex:Person><ex:name>Owner Ann</ex:name><ex:age>40</ex:age></ex:Person></ex:owner>
      <ex:geom><gml:Point><gml:pos>1 2</gml:pos></gml:Point></ex:geom>
    </ex:parcel>
  </gml:featureMember>
  <gml:featureMember>
    <ex:parcel gml:id="p.2">
      <ex:name>Paris</ex:name>
      <ex:name>Pariz</ex:name>
      <ex:owner><ex:Person><ex:name>Bob</ex:name></ex:Person></ex:owner>
      <ex:geom><gml:Point><gml:pos>3 4</gml:pos></gml:Point></ex:geom>
    </ex:parcel>
  </gml:featureMember>
</wfs:FeatureCollection>
