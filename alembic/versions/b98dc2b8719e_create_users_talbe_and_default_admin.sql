-- Create users talbe and default admin
--
-- Revision ID: b98dc2b8719e
-- Revises: a59cef44fbc7
-- Create Date: 2024-01-15 10:02:44.581937

-- upgrade

CREATE TABLE users (
	id INTEGER NOT NULL, 
	name VARCHAR(100) NOT NULL, 
	last_name VARCHAR(100) NOT NULL, 
	username VARCHAR(50) NOT NULL, 
	password VARCHAR(255), 
	is_admin BOOLEAN NOT NULL, 
	created_at DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	updated_at DATETIME DEFAULT (CURRENT_TIMESTAMP), 
	PRIMARY KEY (id)
);
CREATE INDEX ix_users_id ON users (id);
CREATE UNIQUE INDEX ix_users_username ON users (username);

-- The default administrator gets no password: none is built into the product.
INSERT INTO users (name, last_name, username, password, is_admin)
VALUES ('Admin', 'Admin', 'admin', NULL, 1);
