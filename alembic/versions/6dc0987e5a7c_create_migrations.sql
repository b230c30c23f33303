-- Create migrations
--
-- Revision ID: 6dc0987e5a7c
-- Revises: None
-- Create Date: 2023-02-06 11:04:52.310457

-- upgrade

CREATE TABLE members (
	id VARCHAR(10) NOT NULL, 
	first_name VARCHAR(50), 
	last_name VARCHAR(50), 
	creation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	update_date DATETIME, 
	PRIMARY KEY (id)
);
CREATE INDEX ix_members_id ON members (id);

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
CREATE INDEX ix_tests_primary_test_id ON tests_primary (test_id);

CREATE TABLE tests_energy (
	test_id INTEGER NOT NULL, 
	basal_metabolic_rate FLOAT, 
	very_light_activity FLOAT, 
	light_activity FLOAT, 
	moderate_activity FLOAT, 
	heavy_activity FLOAT, 
	very_heavy_activity FLOAT, 
	creation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	PRIMARY KEY (test_id), 
	FOREIGN KEY(test_id) REFERENCES tests_primary (test_id) ON DELETE CASCADE
);

CREATE TABLE tests_segmental (
	test_id INTEGER NOT NULL, 
	right_arm FLOAT, 
	left_arm FLOAT, 
	right_leg FLOAT, 
	left_leg FLOAT, 
	torso FLOAT, 
	right_arm_percent FLOAT, 
	left_arm_percent FLOAT, 
	right_leg_percent FLOAT, 
	left_leg_percent FLOAT, 
	torso_percent FLOAT, 
	creation_date DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	PRIMARY KEY (test_id), 
	FOREIGN KEY(test_id) REFERENCES tests_primary (test_id) ON DELETE CASCADE
);
