-- Add test7 and test8 for spanish versions
--
-- Revision ID: bcb99dac9469
-- Revises: 93218077e91f
-- Create Date: 2024-05-21 11:56:02.447819

-- upgrade

-- SQLite cannot change a column in place: the table is copied aside, re-created and refilled.
CREATE TEMP TABLE _migrate_operator_settings AS SELECT * FROM operator_settings;
DROP TABLE operator_settings;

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
	test7 BOOLEAN, 
	test8 BOOLEAN, 
	PRIMARY KEY (id), 
	UNIQUE (id)
);

INSERT INTO operator_settings (id, measure, business, collation, company_name, selected_printer, com, includes, test2, test3, test4, test5)
SELECT id, measure, business, collation, company_name, selected_printer, com, includes, test2, test3, test4, test5
FROM _migrate_operator_settings;
DROP TABLE _migrate_operator_settings;
