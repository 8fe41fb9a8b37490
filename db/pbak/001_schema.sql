-- Path settings (SQLite). The first row holds the settings.

CREATE TABLE IF NOT EXISTS cman (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  OUTPATH TEXT,
  INPATH TEXT,
  ETCPATH TEXT,
  SIGN TEXT
);
