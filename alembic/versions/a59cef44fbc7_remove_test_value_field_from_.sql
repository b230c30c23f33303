-- Remove test_value field from.
--
-- Revision ID: a59cef44fbc7
-- Revises: 6b8b8c476ca5
-- Create Date: 2023-07-04 12:51:09.733604

-- upgrade

-- SQLite cannot change a column in place: the table is copied aside, re-created and refilled.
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
	height FLOAT, 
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
