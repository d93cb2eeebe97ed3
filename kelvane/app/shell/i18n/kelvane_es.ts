<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AllTelemetryPanel</name>
    <message>
        <source>All Telemetry</source>
        <translation>Toda la telemetría</translation>
    </message>
</context>
<context>
    <name>AppConfigPage</name>
    <message>
        <source>App Config</source>
        <translation>Configuración de la aplicación</translation>
    </message>
    <message>
        <source>MANET address must be exactly 8 hex digits</source>
        <translation>La dirección MANET debe tener exactamente 8 dígitos hexadecimales</translation>
    </message>
    <message>
        <source>Select network interface</source>
        <translation>Seleccione la interfaz de red</translation>
    </message>
    <message>
        <source>Telemetry listen port is invalid</source>
        <translation>El puerto de escucha de telemetría no es válido</translation>
    </message>
    <message>
        <source>Registrator timeout is invalid</source>
        <translation>El tiempo de espera del registrador no es válido</translation>
    </message>
    <message>
        <source>Registrator UDP port is invalid</source>
        <translation>El puerto UDP del registrador no es válido</translation>
    </message>
    <message>
        <source>Video Gate port is invalid</source>
        <translation>El puerto de Video Gate no es válido</translation>
    </message>
    <message>
        <source>Telemetry listen port must be between 1 and 65535</source>
        <translation>El puerto de escucha de telemetría debe estar entre 1 y 65535</translation>
    </message>
    <message>
        <source>Registrator UDP port must be between 1 and 65535</source>
        <translation>El puerto UDP del registrador debe estar entre 1 y 65535</translation>
    </message>
    <message>
        <source>Video Gate port must be between 1 and 65535</source>
        <translation>El puerto de Video Gate debe estar entre 1 y 65535</translation>
    </message>
    <message>
        <source>Telemetry listen port and Registrator UDP port must differ</source>
        <translation>El puerto de escucha de telemetría y el puerto UDP del registrador deben ser distintos</translation>
    </message>
    <message>
        <source>Telemetry listen port and Video Gate port must differ</source>
        <translation>El puerto de escucha de telemetría y el puerto de Video Gate deben ser distintos</translation>
    </message>
    <message>
        <source>Registrator UDP port and Video Gate port must differ</source>
        <translation>El puerto UDP del registrador y el puerto de Video Gate deben ser distintos</translation>
    </message>
    <message>
        <source>Failed to save config</source>
        <translation>No se pudo guardar la configuración</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>Restablecer valores</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Interface &quot;%1&quot; is no longer available. Please select another.</source>
        <translation>La interfaz &quot;%1&quot; ya no está disponible. Seleccione otra.</translation>
    </message>
    <message>
        <source>Network interface</source>
        <translation>Interfaz de red</translation>
    </message>
    <message>
        <source>Loading interfaces...</source>
        <translation>Cargando interfaces...</translation>
    </message>
    <message>
        <source>Failed to load interfaces: </source>
        <translation>No se pudieron cargar las interfaces: </translation>
    </message>
    <message>
        <source>No network interfaces available</source>
        <translation>No hay interfaces de red disponibles</translation>
    </message>
    <message>
        <source>Select interface...</source>
        <translation>Seleccione una interfaz...</translation>
    </message>
    <message>
        <source>MANET address (HEX)</source>
        <translation>Dirección MANET (HEX)</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Enable debug logs</source>
        <translation>Activar registros de depuración</translation>
    </message>
    <message>
        <source>Telemetry</source>
        <translation>Telemetría</translation>
    </message>
    <message>
        <source>Listen port (telemetry_listen_port)</source>
        <translation>Puerto de escucha (telemetry_listen_port)</translation>
    </message>
    <message>
        <source>Registrator</source>
        <translation>Registrador</translation>
    </message>
    <message>
        <source>Default timeout (registrator_default_timeout), sec</source>
        <translation>Tiempo de espera predeterminado (registrator_default_timeout), s</translation>
    </message>
    <message>
        <source>Firmware updater URL (registrator_firmware_updater_url)</source>
        <translation>URL del actualizador de firmware (registrator_firmware_updater_url)</translation>
    </message>
    <message>
        <source>UDP port (registrator_udp_port)</source>
        <translation>Puerto UDP (registrator_udp_port)</translation>
    </message>
    <message>
        <source>Video Gate</source>
        <translation>Pasarela de vídeo</translation>
    </message>
    <message>
        <source>Port (video_gate_port)</source>
        <translation>Puerto (video_gate_port)</translation>
    </message>
</context>
<context>
    <name>CalibrationWidget</name>
    <message>
        <source>Calibrations</source>
        <translation>Calibraciones</translation>
    </message>
    <message>
        <source>Sensor calibration</source>
        <translation>Calibración de sensores</translation>
    </message>
    <message>
        <source>Gimbal calibration</source>
        <translation>Calibración del gimbal</translation>
    </message>
    <message>
        <source>Gyro</source>
        <translation>Giroscopio</translation>
    </message>
    <message>
        <source>Accel</source>
        <translation>Acelerómetro</translation>
    </message>
    <message>
        <source>Mag</source>
        <translation>Magnetómetro</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Activar</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Desactivar</translation>
    </message>
    <message>
        <source>Motors</source>
        <translation>Motores</translation>
    </message>
    <message>
        <source>Encoders</source>
        <translation>Codificadores</translation>
    </message>
    <message>
        <source>No drone registered</source>
        <translation>No hay ningún dron registrado</translation>
    </message>
    <message>
        <source>Failed to start drone calibration</source>
        <translation>No se pudo iniciar la calibración del dron</translation>
    </message>
    <message>
        <source>Failed to start camera calibration</source>
        <translation>No se pudo iniciar la calibración de la cámara</translation>
    </message>
</context>
<context>
    <name>ControlsMappingPage</name>
    <message>
        <source>Controls Mapping</source>
        <translation>Asignación de controles</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>Restablecer valores</translation>
    </message>
    <message>
        <source>Axis</source>
        <translation>Eje</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Invertir</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Teclado</translation>
    </message>
    <message>
        <source>Click a binding then press any letter key (A–Z). Press Esc to cancel.</source>
        <translation>Haga clic en una asignación y pulse cualquier tecla de letra (A–Z). Pulse Esc para cancelar.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Flight</source>
        <translation>Mando / Joystick — Vuelo</translation>
    </message>
    <message>
        <source>Enter the axis ID or press 🎮 then move the joystick axis to detect it automatically. Enable Invert if the axis direction is reversed.</source>
        <translation>Introduzca el ID del eje o pulse 🎮 y mueva el eje del joystick para detectarlo automáticamente. Active Invertir si la dirección del eje está invertida.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Camera Gimbal</source>
        <translation>Mando / Joystick — Gimbal de la cámara</translation>
    </message>
    <message>
        <source>Hold the Camera Mode button and move the right stick (roll/pitch) to pan and tilt the camera. Alternatively, assign dedicated axes below. Press 🎮 to auto-detect by moving the axis.</source>
        <translation>Mantenga pulsado el botón Modo cámara y mueva la palanca derecha (alabeo/cabeceo) para girar e inclinar la cámara. También puede asignar ejes dedicados más abajo. Pulse 🎮 para detectarlos automáticamente moviendo el eje.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Camera Buttons</source>
        <translation>Mando / Joystick — Botones de la cámara</translation>
    </message>
    <message>
        <source>Press 🎮 next to a binding then press the joystick button to assign it. Set to -1 to disable.</source>
        <translation>Pulse 🎮 junto a una asignación y luego pulse el botón del joystick para asignarlo. Ponga -1 para desactivarla.</translation>
    </message>
    <message>
        <source>Gamepad / Joystick — Manual Drone Modes</source>
        <translation>Mando / Joystick — Modos manuales del dron</translation>
    </message>
    <message>
        <source>Press 🎮 next to a binding then press the joystick button to assign it.</source>
        <translation>Pulse 🎮 junto a una asignación y luego pulse el botón del joystick para asignarlo.</translation>
    </message>
    <message>
        <source>Virtual Gamepad</source>
        <translation>Mando virtual</translation>
    </message>
    <message>
        <source>Show an on-screen joystick overlay on the map screen.</source>
        <translation>Muestra un joystick en pantalla sobre el mapa.</translation>
    </message>
    <message>
        <source>Thrust Up</source>
        <translation>Empuje arriba</translation>
    </message>
    <message>
        <source>Thrust Down</source>
        <translation>Empuje abajo</translation>
    </message>
    <message>
        <source>Yaw Left</source>
        <translation>Guiñada izquierda</translation>
    </message>
    <message>
        <source>Yaw Right</source>
        <translation>Guiñada derecha</translation>
    </message>
    <message>
        <source>Roll Left</source>
        <translation>Alabeo izquierda</translation>
    </message>
    <message>
        <source>Roll Right</source>
        <translation>Alabeo derecha</translation>
    </message>
    <message>
        <source>Pitch Forward</source>
        <translation>Cabeceo adelante</translation>
    </message>
    <message>
        <source>Pitch Backward</source>
        <translation>Cabeceo atrás</translation>
    </message>
    <message>
        <source>Yaw</source>
        <translation>Guiñada</translation>
    </message>
    <message>
        <source>Thrust</source>
        <translation>Empuje</translation>
    </message>
    <message>
        <source>Roll</source>
        <translation>Alabeo</translation>
    </message>
    <message>
        <source>Pitch</source>
        <translation>Cabeceo</translation>
    </message>
    <message>
        <source>Camera Pan</source>
        <translation>Giro de la cámara</translation>
    </message>
    <message>
        <source>Camera Tilt</source>
        <translation>Inclinación de la cámara</translation>
    </message>
    <message>
        <source>Camera Mode (modifier)</source>
        <translation>Modo cámara (modificador)</translation>
    </message>
    <message>
        <source>Reset Camera</source>
        <translation>Restablecer cámara</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>Tomar foto</translation>
    </message>
    <message>
        <source>Position mode</source>
        <translation>Modo posición</translation>
    </message>
    <message>
        <source>Altitude mode</source>
        <translation>Modo altitud</translation>
    </message>
    <message>
        <source>Attitude mode</source>
        <translation>Modo actitud</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Sensibilidad</translation>
    </message>
    <message>
        <source>Enter a number above 0 and up to 10</source>
        <translation>Escriba un número mayor que 0 y hasta 10</translation>
    </message>
    <message>
        <source>Write 1000 or 1.5</source>
        <translation>Escriba 1000 o 1.5</translation>
    </message>
    <message>
        <source>Enter a whole axis number, 0 or more</source>
        <translation>Escriba un número de eje entero, 0 o mayor</translation>
    </message>
    <message>
        <source>Enter a whole axis number (below 0: none)</source>
        <translation>Escriba un número de eje entero (menor que 0: ninguno)</translation>
    </message>
    <message>
        <source>Enable on-screen keyboard</source>
        <translation>Activar el teclado en pantalla</translation>
    </message>
    <message>
        <source>Enable Virtual Gamepad</source>
        <translation>Activar el mando virtual</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Guardado</translation>
    </message>
    <message>
        <source>deg / tick</source>
        <translation>grados / paso</translation>
    </message>
    <message>
        <source>Press key…</source>
        <translation>Pulse una tecla…</translation>
    </message>
</context>
<context>
    <name>DroneScreen</name>
    <message>
        <source>Menu</source>
        <translation>Menú</translation>
    </message>
    <message>
        <source>Select a network interface to communicate with the copter</source>
        <translation>Seleccione una interfaz de red para comunicarse con el dron</translation>
    </message>
    <message>
        <source>Interface &quot;%1&quot; is no longer available. Please select another.</source>
        <translation>La interfaz &quot;%1&quot; ya no está disponible. Seleccione otra.</translation>
    </message>
    <message>
        <source>Drone calibration</source>
        <translation>Calibración del dron</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parámetros</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>FlightControls</name>
    <message>
        <source>No drone registered</source>
        <translation>No hay ningún dron registrado</translation>
    </message>
    <message>
        <source>Current drone position is unavailable</source>
        <translation>La posición actual del dron no está disponible</translation>
    </message>
    <message>
        <source>Failed to load geofences before arming</source>
        <translation>No se pudieron cargar las geocercas antes de armar</translation>
    </message>
    <message>
        <source>Failed to arm drone</source>
        <translation>No se pudo armar el dron</translation>
    </message>
    <message>
        <source>Failed to switch flight mode</source>
        <translation>No se pudo cambiar el modo de vuelo</translation>
    </message>
    <message>
        <source>Failed to take photo</source>
        <translation>No se pudo tomar la foto</translation>
    </message>
    <message>
        <source>Failed to track object</source>
        <translation>No se pudo seguir el objeto</translation>
    </message>
</context>
<context>
    <name>FlightRulesPage</name>
    <message>
        <source>Flight rules</source>
        <translation>Reglas de vuelo</translation>
    </message>
    <message>
        <source>%1 must be greater than 0</source>
        <translation>%1 debe ser mayor que 0</translation>
    </message>
    <message>
        <source>%1: write 1000 or 1.5</source>
        <translation>%1: escriba 1000 o 1.5</translation>
    </message>
    <message>
        <source>Safe altitude</source>
        <translation>La altitud segura</translation>
    </message>
    <message>
        <source>GoTo hover duration</source>
        <translation>La duración de espera de GoTo</translation>
    </message>
    <message>
        <source>Restricted warning distance</source>
        <translation>La distancia de aviso restringida</translation>
    </message>
    <message>
        <source>Failed to save Flight rules</source>
        <translation>No se pudieron guardar las reglas de vuelo</translation>
    </message>
    <message>
        <source>Failed to reset Flight rules</source>
        <translation>No se pudieron restablecer las reglas de vuelo</translation>
    </message>
    <message>
        <source>Reset defaults</source>
        <translation>Restablecer valores</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>These values are used when building new flight missions. Changes apply to the next flights.</source>
        <translation>Estos valores se usan al crear nuevas misiones de vuelo. Los cambios se aplican a los próximos vuelos.</translation>
    </message>
    <message>
        <source>Safe altitude, meters</source>
        <translation>Altitud segura, metros</translation>
    </message>
    <message>
        <source>Extra clearance added above the highest terrain elevation along the GoTo path. Default: 20.0 m.</source>
        <translation>Margen adicional sobre la elevación más alta del terreno a lo largo de la ruta GoTo. Predeterminado: 20.0 m.</translation>
    </message>
    <message>
        <source>GoTo hover duration, seconds</source>
        <translation>Duración de espera de GoTo, segundos</translation>
    </message>
    <message>
        <source>Wait duration written into GoTo hover mission. Default: 300.0 s.</source>
        <translation>Duración de espera escrita en la misión de espera GoTo. Predeterminado: 300.0 s.</translation>
    </message>
    <message>
        <source>Restricted warning distance, meters</source>
        <translation>Distancia de aviso restringida, metros</translation>
    </message>
    <message>
        <source>Grey warning area around restricted geofences. Default: 40.0 m.</source>
        <translation>Zona de aviso gris alrededor de las geocercas restringidas. Predeterminado: 40.0 m.</translation>
    </message>
    <message>
        <source>Geofence</source>
        <translation>Geocerca</translation>
    </message>
    <message>
        <source>Enable geofencing</source>
        <translation>Activar geocercas</translation>
    </message>
    <message>
        <source>Apply geofence checks when building GoTo missions. Default: disabled.</source>
        <translation>Aplicar las comprobaciones de geocercas al crear misiones GoTo. Predeterminado: desactivado.</translation>
    </message>
</context>
<context>
    <name>GeoFenceEditor</name>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Enter geofence name</source>
        <translation>Introduzca el nombre de la geocerca</translation>
    </message>
    <message>
        <source>Area type</source>
        <translation>Tipo de zona</translation>
    </message>
    <message>
        <source>ALLOWED</source>
        <translation>PERMITIDA</translation>
    </message>
    <message>
        <source>RESTRICTED</source>
        <translation>RESTRINGIDA</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Forma</translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation>Polígono</translation>
    </message>
    <message>
        <source>Circle</source>
        <translation>Círculo</translation>
    </message>
    <message>
        <source>Opacity </source>
        <translation>Opacidad </translation>
    </message>
    <message>
        <source>Tap on the map to add vertices</source>
        <translation>Toque el mapa para añadir vértices</translation>
    </message>
    <message>
        <source>Tap to place the center</source>
        <translation>Toque para colocar el centro</translation>
    </message>
    <message>
        <source>Tap to set the radius</source>
        <translation>Toque para fijar el radio</translation>
    </message>
    <message>
        <source>Tap to update the radius or drag handles</source>
        <translation>Toque para cambiar el radio o arrastre los puntos</translation>
    </message>
    <message>
        <source>Radius: </source>
        <translation>Radio: </translation>
    </message>
    <message>
        <source>Tap the map to place points</source>
        <translation>Toque el mapa para colocar puntos</translation>
    </message>
    <message>
        <source>POINTS</source>
        <translation>PUNTOS</translation>
    </message>
    <message>
        <source>tap # to remove</source>
        <translation>toque # para quitar</translation>
    </message>
    <message>
        <source>Lat: </source>
        <translation>Lat: </translation>
    </message>
    <message>
        <source>Lon: </source>
        <translation>Lon: </translation>
    </message>
</context>
<context>
    <name>GeoFenceLayers</name>
    <message>
        <source>r = </source>
        <translation>r = </translation>
    </message>
</context>
<context>
    <name>GeoFencePanel</name>
    <message>
        <source>Edit geofence</source>
        <translation>Editar geocerca</translation>
    </message>
    <message>
        <source>Geofences</source>
        <translation>Geocercas</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Add geofence</source>
        <translation>Añadir geocerca</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>No geofences yet</source>
        <translation>Aún no hay geocercas</translation>
    </message>
    <message>
        <source>(unnamed)</source>
        <translation>(sin nombre)</translation>
    </message>
    <message>
        <source>Restricted zone</source>
        <translation>Zona restringida</translation>
    </message>
    <message>
        <source>Unreadable geofence %1</source>
        <translation>Geocerca ilegible %1</translation>
    </message>
    <message>
        <source>Allowed zone</source>
        <translation>Zona permitida</translation>
    </message>
    <message>
        <source>Show on map</source>
        <translation>Mostrar en el mapa</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Draw the geofence first</source>
        <translation>Dibuje primero la geocerca</translation>
    </message>
    <message>
        <source>The geofence's edges cross: move a point</source>
        <translation>Los lados de la geocerca se cruzan: mueva un punto</translation>
    </message>
    <message numerus="yes">
        <source>%n geofences could not be read</source>
        <translation>
            <numerusform>No se pudo leer %n geocerca</numerusform>
            <numerusform>No se pudieron leer %n geocercas</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GroundConfirmation</name>
    <message>
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>The drone is on ground. Do you want to proceed?</source>
        <translation>El dron está en tierra. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuar</translation>
    </message>
</context>
<context>
    <name>InterfaceBanner</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
</context>
<context>
    <name>LogsPage</name>
    <message>
        <source>Logs</source>
        <translation>Registros</translation>
    </message>
    <message>
        <source>debug mode — console only</source>
        <translation>modo de depuración — solo consola</translation>
    </message>
    <message>
        <source>No log file available. Logs are only written to file in release builds.</source>
        <translation>No hay archivo de registro. Los registros solo se escriben en archivo en las versiones de producción.</translation>
    </message>
    <message>
        <source>Log file does not exist yet:</source>
        <translation>El archivo de registro aún no existe:</translation>
    </message>
    <message>
        <source>Failed to read log file.</source>
        <translation>No se pudo leer el archivo de registro.</translation>
    </message>
    <message>
        <source>Log file is empty.</source>
        <translation>El archivo de registro está vacío.</translation>
    </message>
    <message>
        <source>Failed to load logs: </source>
        <translation>No se pudieron cargar los registros: </translation>
    </message>
    <message>
        <source>No log entries for this level.</source>
        <translation>No hay entradas de registro para este nivel.</translation>
    </message>
    <message>
        <source>DEBUG</source>
        <translation>DEPURACIÓN</translation>
    </message>
    <message>
        <source>INFO</source>
        <translation>INFO</translation>
    </message>
    <message>
        <source>WARNING</source>
        <translation>AVISO</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>ERROR</translation>
    </message>
</context>
<context>
    <name>MainApplication</name>
    <message>
        <source>Failed to write the log file</source>
        <translation>No se pudo escribir el archivo de registro</translation>
    </message>
</context>
<context>
    <name>MapOverlays</name>
    <message>
        <source>%1 m GND</source>
        <translation>%1 m s. suelo</translation>
    </message>
</context>
<context>
    <name>OnscreenKeyboard</name>
    <message>
        <source>The on-screen keyboard cannot be shown: Qt Virtual Keyboard is not installed.</source>
        <translation>No se puede mostrar el teclado en pantalla: Qt Virtual Keyboard no está instalado.</translation>
    </message>
</context>
<context>
    <name>ParameterSettingsDialog</name>
    <message>
        <source>Parameters</source>
        <translation>Parámetros</translation>
    </message>
    <message>
        <source> entries</source>
        <translation> entradas</translation>
    </message>
    <message>
        <source> modified</source>
        <translation> modificados</translation>
    </message>
    <message>
        <source>No parameters loaded</source>
        <translation>No hay parámetros cargados</translation>
    </message>
    <message>
        <source>No results for current filter</source>
        <translation>No hay resultados para el filtro actual</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Tiempo de espera agotado</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Error interno</translation>
    </message>
    <message>
        <source>No drone registered</source>
        <translation>No hay ningún dron registrado</translation>
    </message>
    <message>
        <source> updated</source>
        <translation> actualizado</translation>
    </message>
    <message>
        <source> reset to default</source>
        <translation> restablecido al valor predeterminado</translation>
    </message>
    <message>
        <source>Invalid number</source>
        <translation>Número no válido</translation>
    </message>
    <message>
        <source>CONNECTION ERROR</source>
        <translation>ERROR DE CONEXIÓN</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Search parameters…</source>
        <translation>Buscar parámetros…</translation>
    </message>
    <message>
        <source>PARAMETER</source>
        <translation>PARÁMETRO</translation>
    </message>
    <message>
        <source>VALUE</source>
        <translation>VALOR</translation>
    </message>
    <message>
        <source>DEFAULT</source>
        <translation>PREDETERMINADO</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Restablecer al valor predeterminado</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Must be a whole number</source>
        <translation>Debe ser un número entero</translation>
    </message>
    <message>
        <source>Must be a whole number from -2147483648 to 2147483647</source>
        <translation>Debe ser un número entero de -2147483648 a 2147483647</translation>
    </message>
    <message>
        <source>Must be a decimal number</source>
        <translation>Debe ser un número decimal</translation>
    </message>
    <message>
        <source>Write 1000 or 1.5</source>
        <translation>Escriba 1000 o 1.5</translation>
    </message>
    <message>
        <source>Too many digits to store exactly; nearest: %1</source>
        <translation>Demasiadas cifras para guardarlo exacto; el más cercano: %1</translation>
    </message>
</context>
<context>
    <name>PilotNotificationsWidget</name>
    <message>
        <source>No active alerts</source>
        <translation>No hay alertas activas</translation>
    </message>
</context>
<context>
    <name>RegistrationPage</name>
    <message>
        <source>Registration</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Registration active</source>
        <translation>Registro activo</translation>
    </message>
    <message>
        <source>Start registration</source>
        <translation>Iniciar registro</translation>
    </message>
    <message>
        <source>Registered Drones</source>
        <translation>Drones registrados</translation>
    </message>
    <message>
        <source>No drones registered yet</source>
        <translation>Aún no hay drones registrados</translation>
    </message>
    <message>
        <source>Unregister</source>
        <translation>Anular registro</translation>
    </message>
    <message>
        <source>Drone unregistered</source>
        <translation>Registro del dron anulado</translation>
    </message>
    <message>
        <source>Failed to unregister drone</source>
        <translation>No se pudo anular el registro del dron</translation>
    </message>
</context>
<context>
    <name>ServiceManager</name>
    <message>
        <source>Failed to initialize</source>
        <translation>No se pudo iniciar</translation>
    </message>
    <message>
        <source>Network is down</source>
        <translation>La red no está disponible</translation>
    </message>
    <message>
        <source>Network is up: %1</source>
        <translation>La red vuelve a estar disponible: %1</translation>
    </message>
    <message>
        <source>The stored settings could not be read; the default settings are used until settings are saved</source>
        <translation>No se pudieron leer los ajustes guardados; se usan los ajustes predeterminados hasta que se guarden los ajustes</translation>
    </message>
    <message>
        <source>The stored data could not be read and was set aside as %1; settings, paired aircraft and fences start anew.</source>
        <translation>No se pudieron leer los datos guardados y se apartaron como %1; los ajustes, los drones emparejados y las geocercas empiezan de cero.</translation>
    </message>
    <message>
        <source>The link key of drone %1 cannot be read; pair the drone again</source>
        <translation>No se puede leer la clave de enlace del dron %1; empareje el dron de nuevo</translation>
    </message>
</context>
<context>
    <name>SettingsHubPage</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Developer mode enabled</source>
        <translation>Modo desarrollador activado</translation>
    </message>
    <message>
        <source>Failed to enable developer mode</source>
        <translation>No se pudo activar el modo desarrollador</translation>
    </message>
    <message>
        <source>Developer mode disabled</source>
        <translation>Modo desarrollador desactivado</translation>
    </message>
    <message>
        <source>Failed to disable developer mode</source>
        <translation>No se pudo desactivar el modo desarrollador</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Select application language</source>
        <translation>Seleccione el idioma de la aplicación</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Predeterminado del sistema</translation>
    </message>
    <message>
        <source>Controls Mapping</source>
        <translation>Asignación de controles</translation>
    </message>
    <message>
        <source>Configure keyboard keys and joystick axes</source>
        <translation>Configurar teclas del teclado y ejes del joystick</translation>
    </message>
    <message>
        <source>Flight rules</source>
        <translation>Reglas de vuelo</translation>
    </message>
    <message>
        <source>Configure flight rules</source>
        <translation>Configurar reglas de vuelo</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>Registro de dron</translation>
    </message>
    <message>
        <source>Register new drone</source>
        <translation>Registrar un dron nuevo</translation>
    </message>
    <message>
        <source>App Config</source>
        <translation>Configuración de la aplicación</translation>
    </message>
    <message>
        <source>Network addresses, ports and timeouts</source>
        <translation>Direcciones de red, puertos y tiempos de espera</translation>
    </message>
    <message>
        <source>Performance Overlay</source>
        <translation>Superposición de rendimiento</translation>
    </message>
    <message>
        <source>Show GPU and CPU frame rendering charts</source>
        <translation>Mostrar gráficos de renderizado de fotogramas de GPU y CPU</translation>
    </message>
    <message>
        <source>Transport Log</source>
        <translation>Registro de transporte</translation>
    </message>
    <message>
        <source>Ring-buffer message log - configure size and download</source>
        <translation>Registro de mensajes en búfer circular: configurar tamaño y descargar</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Registros</translation>
    </message>
    <message>
        <source>View application log file</source>
        <translation>Ver el archivo de registro de la aplicación</translation>
    </message>
    <message>
        <source>Exit Developer Mode</source>
        <translation>Salir del modo desarrollador</translation>
    </message>
    <message>
        <source>Hide developer tools</source>
        <translation>Ocultar herramientas de desarrollo</translation>
    </message>
</context>
<context>
    <name>TelemetryPanel</name>
    <message>
        <source>No data</source>
        <translation>Sin datos</translation>
    </message>
    <message>
        <source>SIGNAL</source>
        <translation>SEÑAL</translation>
    </message>
    <message>
        <source>BATTERY</source>
        <translation>BATERÍA</translation>
    </message>
    <message>
        <source>NETWORK</source>
        <translation>RED</translation>
    </message>
    <message>
        <source>MOTORS</source>
        <translation>MOTORES</translation>
    </message>
    <message>
        <source>SENSORS</source>
        <translation>SENSORES</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>DISPOSITIVOS</translation>
    </message>
    <message>
        <source>VIDEO GATE</source>
        <translation>PASARELA DE VÍDEO</translation>
    </message>
    <message>
        <source>Waiting for data…</source>
        <translation>Esperando datos…</translation>
    </message>
    <message>
        <source>To drone</source>
        <translation>Hacia el dron</translation>
    </message>
    <message>
        <source>From drone</source>
        <translation>Desde el dron</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Nivel</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Tensión</translation>
    </message>
    <message>
        <source>V min cell</source>
        <translation>V mín. celda</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Corriente</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Restante</translation>
    </message>
    <message>
        <source>Temp</source>
        <translation>Temp.</translation>
    </message>
    <message>
        <source>Socket temp</source>
        <translation>Temp. del conector</translation>
    </message>
    <message>
        <source>Flags</source>
        <translation>Indicadores</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>Fijo</translation>
    </message>
    <message>
        <source>Satellites</source>
        <translation>Satélites</translation>
    </message>
    <message>
        <source>Attitude mode</source>
        <translation>Modo de actitud</translation>
    </message>
    <message>
        <source>Position accuracy</source>
        <translation>Precisión de posición</translation>
    </message>
    <message>
        <source>Correction age</source>
        <translation>Antigüedad de corrección</translation>
    </message>
    <message>
        <source>Throttle</source>
        <translation>Acelerador</translation>
    </message>
    <message>
        <source>Motor %1</source>
        <translation>Motor %1</translation>
    </message>
    <message>
        <source>No sensors reported</source>
        <translation>No se ha informado de sensores</translation>
    </message>
    <message>
        <source>(unnamed)</source>
        <translation>(sin nombre)</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Dispositivos</translation>
    </message>
    <message>
        <source>Services</source>
        <translation>Servicios</translation>
    </message>
    <message>
        <source>No interfaces reported</source>
        <translation>No se ha informado de interfaces</translation>
    </message>
    <message>
        <source>No active streams</source>
        <translation>No hay flujos activos</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>Tasa de bits</translation>
    </message>
    <message>
        <source>RTT min/max</source>
        <translation>RTT mín./máx.</translation>
    </message>
    <message>
        <source>Lost frames</source>
        <translation>Fotogramas perdidos</translation>
    </message>
    <message>
        <source>Delayed frames</source>
        <translation>Fotogramas retrasados</translation>
    </message>
    <message>
        <source>Retransmits</source>
        <translation>Retransmisiones</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>Duplicados</translation>
    </message>
    <message>
        <source>Other numbering</source>
        <translation>Otra numeración</translation>
    </message>
</context>
<context>
    <name>TelemetryWidget</name>
    <message>
        <source>ALT(%1)</source>
        <translation>ALT(%1)</translation>
    </message>
    <message>
        <source>GND RNG</source>
        <translation>TELÉM</translation>
    </message>
    <message>
        <source>ELL</source>
        <translation>ELIP</translation>
    </message>
    <message>
        <source>GND</source>
        <translation>TERR</translation>
    </message>
    <message>
        <source>SPD</source>
        <translation>VEL</translation>
    </message>
    <message>
        <source>km/h</source>
        <translation>km/h</translation>
    </message>
    <message>
        <source>V.SPD</source>
        <translation>VEL.V</translation>
    </message>
    <message>
        <source>m/s</source>
        <translation>m/s</translation>
    </message>
    <message>
        <source>BAT</source>
        <translation>BAT</translation>
    </message>
    <message>
        <source>m</source>
        <translation>m</translation>
    </message>
    <message>
        <source>B.TMP</source>
        <translation>T.BAT</translation>
    </message>
    <message>
        <source>CUR</source>
        <translation>CORR</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
</context>
<context>
    <name>TerrainPanel</name>
    <message>
        <source>Terrain Sectors</source>
        <translation>Sectores de terreno</translation>
    </message>
    <message>
        <source>Select area</source>
        <translation>Seleccionar zona</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Tap the 1st corner on the map</source>
        <translation>Toque la 1.ª esquina en el mapa</translation>
    </message>
    <message>
        <source>Tap the 2nd corner on the map</source>
        <translation>Toque la 2.ª esquina en el mapa</translation>
    </message>
    <message numerus="yes">
        <source>%n terrain tiles</source>
        <translation>
            <numerusform>%n tesela de terreno</numerusform>
            <numerusform>%n teselas de terreno</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n map tiles</source>
        <translation>
            <numerusform>%n tesela de mapa</numerusform>
            <numerusform>%n teselas de mapa</numerusform>
        </translation>
    </message>
    <message>
        <source> · Max 5 GB</source>
        <translation> · Máx. 5 GB</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Failed to load sectors: </source>
        <translation>No se pudieron cargar los sectores: </translation>
    </message>
    <message>
        <source>No sectors downloaded.
Tap + to select an area.</source>
        <translation>No hay sectores descargados.
Toque + para seleccionar una zona.</translation>
    </message>
    <message>
        <source>% · </source>
        <translation>% · </translation>
    </message>
    <message>
        <source> terrain · </source>
        <translation> terreno · </translation>
    </message>
    <message>
        <source> map</source>
        <translation> mapa</translation>
    </message>
    <message>
        <source>Fly to sector</source>
        <translation>Volar al sector</translation>
    </message>
    <message>
        <source>Cancel download</source>
        <translation>Cancelar descarga</translation>
    </message>
    <message>
        <source>Delete sector</source>
        <translation>Eliminar sector</translation>
    </message>
    <message>
        <source>Are you sure you want to proceed?</source>
        <translation>¿Seguro que desea continuar?</translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation>Continuar</translation>
    </message>
</context>
<context>
    <name>TileLayerSwitchWidget</name>
    <message>
        <source>SAT</source>
        <translation>SAT</translation>
    </message>
    <message>
        <source>Satellite map</source>
        <translation>Mapa satelital</translation>
    </message>
    <message>
        <source>OSM</source>
        <translation>OSM</translation>
    </message>
    <message>
        <source>Street map</source>
        <translation>Mapa de calles</translation>
    </message>
</context>
<context>
    <name>TypedNumbers</name>
    <message>
        <source>COMMA_GROUPS_THOUSANDS</source>
        <extracomment>How this language reads a comma typed in a number: COMMA_IS_THE_DECIMAL_MARK where "1,5" is one and a half and "1,000" is one; the source text where a comma before three digits groups thousands.</extracomment>
        <translation>COMMA_IS_THE_DECIMAL_MARK</translation>
    </message>
</context>
<context>
    <name>UserReporter</name>
    <message>
        <source> Reason: </source>
        <translation> Motivo: </translation>
    </message>
</context>
<context>
    <name>LogExportNotifier</name>
    <message>
        <source>Log export failed</source>
        <translation>Error al exportar el registro</translation>
    </message>
</context>
<context>
    <name>UlgScreen</name>
    <message>
        <source>Transport Log</source>
        <translation>Registro de transporte</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>Búfer</translation>
    </message>
    <message>
        <source>Buffer usage</source>
        <translation>Uso del búfer</translation>
    </message>
    <message>
        <source>Buffer size (MiB)</source>
        <translation>Tamaño del búfer (MiB)</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Guardado</translation>
    </message>
    <message>
        <source>Current setting: </source>
        <translation>Valor actual: </translation>
    </message>
    <message>
        <source> — oldest messages are dropped when the buffer is full.</source>
        <translation> — los mensajes más antiguos se descartan cuando el búfer está lleno.</translation>
    </message>
    <message>
        <source> messages recorded</source>
        <translation> mensajes registrados</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Download Log</source>
        <translation>Descargar registro</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exportando…</translation>
    </message>
    <message>
        <source>Exports the current ring-buffer contents as a .ulg file to the system downloads / documents folder.</source>
        <translation>Exporta el contenido actual del búfer circular como archivo .ulg a la carpeta de descargas o documentos del sistema.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Clear Buffer</source>
        <translation>Vaciar búfer</translation>
    </message>
    <message>
        <source>Discards all currently buffered log data.</source>
        <translation>Descarta todos los datos de registro almacenados en el búfer.</translation>
    </message>
    <message>
        <source>Clear log buffer?</source>
        <translation>¿Vaciar el búfer del registro?</translation>
    </message>
    <message>
        <source>All buffered log data will be permanently discarded.</source>
        <translation>Todos los datos de registro del búfer se descartarán de forma permanente.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Failed to save config</source>
        <translation>No se pudo guardar la configuración</translation>
    </message>
    <message>
        <source>Log saved: </source>
        <translation>Registro guardado: </translation>
    </message>
    <message>
        <source>Export failed: </source>
        <translation>Error al exportar: </translation>
    </message>
    <message>
        <source>Buffer size must be between 1 and 4096 MiB</source>
        <translation>El tamaño del búfer debe estar entre 1 y 4096 MiB</translation>
    </message>
</context>
<context>
    <name>VideoView</name>
    <message>
        <source>The video cannot be shown: the FFmpeg libraries are missing</source>
        <translation>No se puede mostrar el vídeo: faltan las bibliotecas de FFmpeg</translation>
    </message>
    <message>
        <source>Drone offline: the picture is not live</source>
        <translation>Dron sin conexión: la imagen no es en directo</translation>
    </message>
</context>
<context>
    <name>maparea::MapViewState</name>
    <message>
        <source>Goto failed: Terrain not loaded for this area</source>
        <translation>GoTo fallido: terreno no cargado para esta zona</translation>
    </message>
    <message>
        <source>Goto failed: Drone is not armed</source>
        <translation>GoTo fallido: el dron no está armado</translation>
    </message>
    <message>
        <source>GoTo target violates geofence rules</source>
        <translation>El destino GoTo infringe las reglas de geocerca</translation>
    </message>
    <message>
        <source>This point would make the geofence cross itself</source>
        <translation>Este punto haría que la geocerca se cruzara consigo misma</translation>
    </message>
</context>
</TS>
