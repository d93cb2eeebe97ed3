<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>TerrainPanel</name>
    <message numerus="yes">
        <source>%n terrain tiles</source>
        <translation>
            <numerusform>%n terrain tile</numerusform>
            <numerusform>%n terrain tiles</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n map tiles</source>
        <translation>
            <numerusform>%n map tile</numerusform>
            <numerusform>%n map tiles</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GeoFencePanel</name>
    <message numerus="yes">
        <source>%n geofences could not be read</source>
        <translation>
            <numerusform>%n geofence could not be read</numerusform>
            <numerusform>%n geofences could not be read</numerusform>
        </translation>
    </message>
</context>
</TS>
