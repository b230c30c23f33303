-- Create users talbe and default admin
--
-- Revision ID: d1d1111ff1f3
-- Revises: b98dc2b8719e
-- Create Date: 2024-01-22 17:45:10.264518

-- upgrade

-- SQLite cannot change a column in place: the table is copied aside, re-created and refilled.
CREATE TEMP TABLE _migrate_users AS SELECT * FROM users;
DROP TABLE users;

CREATE TABLE users (
	id INTEGER NOT NULL, 
	name VARCHAR(100) NOT NULL, 
	last_name VARCHAR(100) NOT NULL, 
	username VARCHAR(50) NOT NULL, 
	password VARCHAR(255), 
	is_admin BOOLEAN NOT NULL, 
	have_clean_password BOOLEAN NOT NULL, 
	created_at DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	updated_at DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	PRIMARY KEY (id)
);

INSERT INTO users (id, name, last_name, username, password, is_admin, have_clean_password, created_at, updated_at)
SELECT id, name, last_name, username, password, is_admin, 0, created_at, updated_at
FROM _migrate_users;
DROP TABLE _migrate_users;
CREATE INDEX ix_users_id ON users (id);
CREATE UNIQUE INDEX ix_users_username ON users (username);
