-- Flights and the last go-to target of each aircraft.

-- A flight's id is its number on the aircraft link: never reused (AUTOINCREMENT), and
-- rows are never deleted. ended_at is the empty text while the flight is active.
CREATE TABLE flights (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  manet_address INTEGER NOT NULL,
  started_at TEXT NOT NULL DEFAULT '',
  ended_at TEXT NOT NULL DEFAULT '',
  loaded_geo_fence_ids TEXT NOT NULL DEFAULT '[]',
  loaded_geo_fence_warning_distance_meters REAL
);

CREATE INDEX flights_active ON flights (manet_address, ended_at);

CREATE TABLE goto_targets (
  manet_address INTEGER PRIMARY KEY NOT NULL,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  altitude REAL NOT NULL
);
