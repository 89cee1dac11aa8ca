<?xml version="1.0" encoding="utf-8" ?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:description>Sites of the survey</gml:description>
  <gml:name>sites</gml:name>
  <gml:featureMember>
    <ogr:site fid="site.0">
      <ogr:name>lead</ogr:name>
      <ogr:note>before every shape</ogr:note>
    </ogr:site>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:site fid="site.1">
      <ogr:geometryProperty><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></ogr:geometryProperty>
      <ogr:name>b</ogr:name>
      <ogr:note>point</ogr:note>
    </ogr:site>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:site fid="site.2">
      <ogr:name>c</ogr:name>
      <ogr:note>a &amp; b &lt;c&gt; Łódź</ogr:note>
      <ogr:extra>only here</ogr:extra>
    </ogr:site>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:site fid="site.3">
      <ogr:name>d</ogr:name>
    </ogr:site>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:site fid="site.4">
      <ogr:geometryProperty><gml:LineString><gml:coordinates>0,0 3,4 5,0</gml:coordinates></gml:LineString></ogr:geometryProperty>
      <ogr:name>e</ogr:name>
      <ogr:note>line</ogr:note>
    </ogr:site>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:site fid="site.5">
      <ogr:name>f</ogr:name>
      <ogr:note>after every shape</ogr:note>
    </ogr:site>
  </gml:featureMember>
</ogr:FeatureCollection>
