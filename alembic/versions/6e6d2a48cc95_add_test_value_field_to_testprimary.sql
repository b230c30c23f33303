-- Add test_value field to TestPrimary
--
-- Revision ID: 6e6d2a48cc95
-- Revises: 2096f3ce29b0
-- Create Date: 2023-03-13 16:05:41.227390

-- upgrade

-- Columns added at the end need no rebuild; the next rebuild of the table restores its layout.
ALTER TABLE tests_primary ADD COLUMN test_value FLOAT;
