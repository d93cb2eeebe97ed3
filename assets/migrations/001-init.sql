-- Settings, paired aircraft, geo-fences and terrain sectors.
-- Column types are chosen so that SQLite never converts what the station stores: texts
-- in TEXT columns (a hexadecimal key or a numeric sector id stays text), integers in
-- INTEGER columns, real numbers in REAL columns. Statements are separated by the
-- semicolon only, and no comment or text below contains one.

CREATE TABLE app_config (
  id INTEGER PRIMARY KEY NOT NULL,
  manet_address INTEGER NOT NULL,
  network_interface_ip TEXT NOT NULL,
  telemetry_listen_port INTEGER NOT NULL,
  registrator_default_timeout INTEGER NOT NULL,
  registrator_firmware_updater_url TEXT NOT NULL,
  registrator_udp_port INTEGER NOT NULL,
  video_gate_port INTEGER NOT NULL,
  log_buffer_size_mb INTEGER NOT NULL,
  developer_mode_enabled INTEGER NOT NULL,
  debug_logs_enabled INTEGER NOT NULL,
  language_code TEXT,
  updated_at TEXT NOT NULL
);

-- Every mapping column may be missing or NULL: the reader takes the default then.
CREATE TABLE controls_mapping (
  id INTEGER PRIMARY KEY NOT NULL,
  key_thrust_up TEXT,
  key_thrust_down TEXT,
  key_yaw_left TEXT,
  key_yaw_right TEXT,
  key_roll_left TEXT,
  key_roll_right TEXT,
  key_pitch_forward TEXT,
  key_pitch_backward TEXT,
  gamepad_axis_yaw INTEGER,
  gamepad_axis_thrust INTEGER,
  gamepad_axis_roll INTEGER,
  gamepad_axis_pitch INTEGER,
  gamepad_axis_camera_pan INTEGER,
  gamepad_axis_camera_tilt INTEGER,
  gamepad_invert_yaw INTEGER,
  gamepad_invert_thrust INTEGER,
  gamepad_invert_roll INTEGER,
  gamepad_invert_pitch INTEGER,
  gamepad_invert_camera_pan INTEGER,
  gamepad_invert_camera_tilt INTEGER,
  gamepad_button_zoom_in INTEGER,
  gamepad_button_zoom_out INTEGER,
  gamepad_button_take_photo INTEGER,
  gamepad_button_camera_mode INTEGER,
  gamepad_button_camera_auto INTEGER,
  gamepad_button_manual_position INTEGER,
  gamepad_button_manual_altitude INTEGER,
  gamepad_button_manual_attitude INTEGER,
  camera_sensitivity REAL,
  virtual_gamepad_enabled INTEGER,
  onscreen_keyboard_enabled INTEGER,
  updated_at TEXT
);

CREATE TABLE flight_rules (
  id INTEGER PRIMARY KEY NOT NULL,
  safety_gap_meters REAL,
  default_wait_sec REAL,
  enable_geofence INTEGER,
  warning_distance_meters REAL,
  updated_at TEXT
);

-- One row per paired aircraft. encryption_key holds the sealed link key (or, in rows
-- of older installations, the key as plain hexadecimal text).
CREATE TABLE registered_drones (
  manet_address INTEGER PRIMARY KEY NOT NULL,
  encryption_key TEXT NOT NULL,
  created_at TEXT NOT NULL
);

-- Ids are never reused (AUTOINCREMENT): flights keep the ids of the fences they loaded.
CREATE TABLE polygons (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL,
  type INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE geo_fences (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  polygon_id INTEGER,
  fence_type INTEGER NOT NULL DEFAULT 0,
  name TEXT,
  enabled INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX geo_fences_enabled ON geo_fences (enabled);

-- id is the creation time in milliseconds as decimal text, hence TEXT.
CREATE TABLE terrain_sectors (
  id TEXT PRIMARY KEY NOT NULL,
  south_lat REAL NOT NULL,
  north_lat REAL NOT NULL,
  west_lon REAL NOT NULL,
  east_lon REAL NOT NULL,
  zoom INTEGER NOT NULL,
  total_tiles INTEGER NOT NULL,
  downloaded_tiles INTEGER NOT NULL,
  map_total_tiles INTEGER,
  downloaded_map_tiles INTEGER,
  created_at TEXT NOT NULL
);
