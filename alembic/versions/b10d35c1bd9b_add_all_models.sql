-- Add all models
--
-- Revision ID: b10d35c1bd9b
-- Revises: 6dc0987e5a7c
-- Create Date: 2023-02-20 09:37:15.826114

-- upgrade

CREATE TABLE core_software (
	pin INTEGER NOT NULL, 
	reset_pin INTEGER NOT NULL, 
	PRIMARY KEY (reset_pin)
);
