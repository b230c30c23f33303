-- Change sensitive columns to string
--
-- Revision ID: 93218077e91f
-- Revises: d1d1111ff1f3
-- Create Date: 2024-03-05 09:18:27.905163

-- upgrade

-- Encrypted values are tokens of text: the PINs and the height become strings, and the
-- marker table tells that this database holds encrypted values.
-- SQLite cannot change a column in place: the table is copied aside, re-created and refilled.
CREATE TEMP TABLE _migrate_core_software AS SELECT * FROM core_software;
DROP TABLE core_software;

CREATE TABLE core_software (
	pin VARCHAR(4) NOT NULL, 
	reset_pin VARCHAR(4) NOT NULL, 
	PRIMARY KEY (reset_pin)
);

INSERT INTO core_software (pin, reset_pin)
SELECT pin, reset_pin
FROM _migrate_core_software;
DROP TABLE _migrate_core_software;

CREATE TEMP TABLE _migrate_tests_primary AS SELECT * FROM tests_primary;
DROP TABLE tests_primary;

CREATE TABLE tests_primary (
	test_id INTEGER NOT NULL, 
	body_fat FLOAT, 
	bio_impedance FLOAT, 
	visceral_fat FLOAT, 
	lean_mass FLOAT, 
	muscle_mass FLOAT, 
	body_water FLOAT, 
	bmi FLOAT, 
	weight FLOAT, 
	height VARCHAR(10), 
	age INTEGER, 
	creation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	member_id VARCHAR, 
	from_field VARCHAR(60), 
	by_field VARCHAR(60), 
	aiw FLOAT, 
	gender VARCHAR(1), 
	lean_mass_percent FLOAT, 
	body_water_percent FLOAT, 
	body_fat_percent FLOAT, 
	body_fat_kg FLOAT, 
	lean_mass_kg FLOAT, 
	body_water_kg FLOAT, 
	PRIMARY KEY (test_id), 
	FOREIGN KEY(member_id) REFERENCES members (id)
);

INSERT INTO tests_primary (test_id, body_fat, bio_impedance, visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, age, creation_date, member_id, from_field, by_field, aiw, gender, lean_mass_percent, body_water_percent, body_fat_percent, body_fat_kg, lean_mass_kg, body_water_kg)
SELECT test_id, body_fat, bio_impedance, visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, age, creation_date, member_id, from_field, by_field, aiw, gender, lean_mass_percent, body_water_percent, body_fat_percent, body_fat_kg, lean_mass_kg, body_water_kg
FROM _migrate_tests_primary;
DROP TABLE _migrate_tests_primary;
CREATE INDEX ix_tests_primary_test_id ON tests_primary (test_id);

CREATE TABLE encrypted_database (
	encrypted BOOLEAN NOT NULL, 
	PRIMARY KEY (encrypted)
);
