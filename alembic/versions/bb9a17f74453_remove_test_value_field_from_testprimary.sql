-- Remove test_value field from TestPrimary
--
-- Revision ID: bb9a17f74453
-- Revises: 6e6d2a48cc95
-- Create Date: 2023-03-14 10:48:19.652018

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
	PRIMARY KEY (test_id), 
	FOREIGN KEY(member_id) REFERENCES members (id)
);

INSERT INTO tests_primary (test_id, body_fat, bio_impedance, visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, age, creation_date, member_id, from_field, by_field)
SELECT test_id, body_fat, bio_impedance, visceral_fat, lean_mass, muscle_mass, body_water, bmi, weight, height, age, creation_date, member_id, from_field, by_field
FROM _migrate_tests_primary;
DROP TABLE _migrate_tests_primary;
CREATE INDEX ix_tests_primary_test_id ON tests_primary (test_id);
