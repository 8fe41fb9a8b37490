-- Each answer recorded from a received file carries the key of that file (a
-- hash of its name and content) and its place in the file, so that a file
-- processed again after an interrupted run is recognised and nothing is
-- recorded twice. Invisible: "SELECT *" sees the same columns as before.

ALTER TABLE cusresrec
  ADD COLUMN IF NOT EXISTS idanswerfile CHAR(64) NULL INVISIBLE,
  ADD COLUMN IF NOT EXISTS idanswerindex INT NULL INVISIBLE,
  ADD UNIQUE KEY IF NOT EXISTS ux_cusresrec_answer (idanswerfile, idanswerindex);
