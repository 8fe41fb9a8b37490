-- Renewing the item marks of a manifest touches only the items whose mark
-- changes: the index finds the items of a manifest by their mark.

CREATE INDEX IF NOT EXISTS ix_cmandetail_lastitem ON cmandetail (idrefno, idlastitem);
