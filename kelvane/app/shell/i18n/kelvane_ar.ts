<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>AppConfigPage</name>
    <message>
        <source>App Config</source>
        <translation>إعدادات التطبيق</translation>
    </message>
</context>
<context>
    <name>CalibrationPage</name>
    <message>
        <source>Calibrations</source>
        <translation>المعايرات</translation>
    </message>
</context>
<context>
    <name>ControlsMappingPage</name>
    <message>
        <source>Controls Mapping</source>
        <translation>تعيين عناصر التحكم</translation>
    </message>
</context>
<context>
    <name>FlightRulesPage</name>
    <message>
        <source>Flight rules</source>
        <translation>قواعد الطيران</translation>
    </message>
</context>
<context>
    <name>LogsPage</name>
    <message>
        <source>Logs</source>
        <translation>السجلات</translation>
    </message>
</context>
<context>
    <name>ParametersPage</name>
    <message>
        <source>Parameters</source>
        <translation>المعلمات</translation>
    </message>
</context>
<context>
    <name>RegistrationPage</name>
    <message>
        <source>Registration</source>
        <translation>التسجيل</translation>
    </message>
</context>
<context>
    <name>SettingsHubPage</name>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
</context>
<context>
    <name>TransportLogPage</name>
    <message>
        <source>Transport Log</source>
        <translation>سجل النقل</translation>
    </message>
</context>
</TS>
