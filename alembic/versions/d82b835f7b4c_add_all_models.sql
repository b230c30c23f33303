-- Add all models
--
-- Revision ID: d82b835f7b4c
-- Revises: bb9a17f74453
-- Create Date: 2023-06-27 14:12:33.470925

-- upgrade

-- Columns added at the end need no rebuild; the next rebuild of the table restores its layout.
ALTER TABLE tests_primary ADD COLUMN aiw FLOAT;
ALTER TABLE tests_primary ADD COLUMN gender VARCHAR(1);
ALTER TABLE tests_primary ADD COLUMN lean_mass_percent FLOAT;
ALTER TABLE tests_primary ADD COLUMN body_water_percent FLOAT;
ALTER TABLE tests_primary ADD COLUMN body_fat_percent FLOAT;
ALTER TABLE tests_primary ADD COLUMN body_fat_kg FLOAT;
ALTER TABLE tests_primary ADD COLUMN lean_mass_kg FLOAT;
ALTER TABLE tests_primary ADD COLUMN body_water_kg FLOAT;

CREATE TABLE operator_settings (
	id INTEGER NOT NULL, 
	measure VARCHAR(50), 
	business VARCHAR(50), 
	collation VARCHAR(50), 
	company_name VARCHAR(60), 
	selected_printer VARCHAR(50), 
	com VARCHAR(15), 
	includes VARCHAR, 
	test2 BOOLEAN, 
	test3 BOOLEAN, 
	test4 BOOLEAN, 
	test5 BOOLEAN, 
	PRIMARY KEY (id), 
	UNIQUE (id)
);
