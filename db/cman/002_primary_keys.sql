-- Every table gets a primary key: a cluster replicates updates and deletes
-- reliably only by key. The log tables have no natural key, so they get an
-- invisible row number: "SELECT *" and an INSERT without a column list see
-- the same columns as before.

ALTER TABLE xmlrec
  ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT INVISIBLE FIRST,
  ADD PRIMARY KEY IF NOT EXISTS (id);

ALTER TABLE cusresrec
  ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT INVISIBLE FIRST,
  ADD PRIMARY KEY IF NOT EXISTS (id);

ALTER TABLE send_webapi
  ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT INVISIBLE FIRST,
  ADD PRIMARY KEY IF NOT EXISTS (id);

ALTER TABLE cusres_webapi
  ADD COLUMN IF NOT EXISTS id INT NOT NULL AUTO_INCREMENT INVISIBLE FIRST,
  ADD PRIMARY KEY IF NOT EXISTS (id);
