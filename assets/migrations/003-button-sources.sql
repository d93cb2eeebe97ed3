-- The source of each button binding of the controls mapping: 'gamepad' (the number is a
-- gamepad's key code) or 'keyboard' (the number is a keyboard key's logical id). NULL in
-- a row written before the sources were stored: the number alone then decides
-- (ControlsMapping::fromMap).
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_zoom_in_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_zoom_out_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_take_photo_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_camera_mode_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_camera_auto_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_manual_position_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_manual_altitude_source TEXT;
ALTER TABLE controls_mapping ADD COLUMN gamepad_button_manual_attitude_source TEXT;
