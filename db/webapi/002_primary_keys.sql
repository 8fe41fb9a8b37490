-- A primary key for the log of downloaded answers: a cluster replicates
-- updates and deletes reliably only by key. The row number is invisible, so
-- "SELECT *" and an INSERT without a column list see the same columns as before.

ALTER TABLE cusres_webapi
  ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT INVISIBLE FIRST,
  ADD PRIMARY KEY IF NOT EXISTS (id);
