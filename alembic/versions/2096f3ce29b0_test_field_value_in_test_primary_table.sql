-- Test field value in test primary table
--
-- Revision ID: 2096f3ce29b0
-- Revises: b10d35c1bd9b
-- Create Date: 2023-03-13 15:22:08.904731

-- upgrade

-- Columns added at the end need no rebuild; the next rebuild of the table restores its layout.
ALTER TABLE tests_primary ADD COLUMN test_field VARCHAR(50);
