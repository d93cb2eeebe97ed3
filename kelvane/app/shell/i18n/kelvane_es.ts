<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AppConfigPage</name>
    <message>
        <source>App Config</source>
        <translation>Configuración de la aplicación</translation>
    </message>
</context>
<context>
    <name>CalibrationPage</name>
    <message>
        <source>Calibrations</source>
        <translation>Calibraciones</translation>
    </message>
</context>
<context>
    <name>ControlsMappingPage</name>
    <message>
        <source>Controls Mapping</source>
        <translation>Asignación de controles</translation>
    </message>
</context>
<context>
    <name>FlightRulesPage</name>
    <message>
        <source>Flight rules</source>
        <translation>Reglas de vuelo</translation>
    </message>
</context>
<context>
    <name>LogsPage</name>
    <message>
        <source>Logs</source>
        <translation>Registros</translation>
    </message>
</context>
<context>
    <name>ParametersPage</name>
    <message>
        <source>Parameters</source>
        <translation>Parámetros</translation>
    </message>
</context>
<context>
    <name>RegistrationPage</name>
    <message>
        <source>Registration</source>
        <translation>Registro</translation>
    </message>
</context>
<context>
    <name>SettingsHubPage</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>TransportLogPage</name>
    <message>
        <source>Transport Log</source>
        <translation>Registro de transporte</translation>
    </message>
</context>
</TS>
