-- Add test_value field to TestPrimary.
--
-- Revision ID: 6b8b8c476ca5
-- Revises: d82b835f7b4c
-- Create Date: 2023-07-04 12:30:56.018342

-- upgrade

-- Columns added at the end need no rebuild; the next rebuild of the table restores its layout.
ALTER TABLE tests_primary ADD COLUMN test_value FLOAT;
