-- Web API exchange database: the log of downloaded answers.
-- freferenceno starts empty (not NULL): the naming pass looks for TRIM(freferenceno) = ''.

CREATE TABLE IF NOT EXISTS cusres_webapi (
  faccesscode VARCHAR(255) NULL,
  fres_code VARCHAR(255) NULL,
  fres_desc VARCHAR(512) NULL,
  fpayloaditem VARCHAR(255) NULL,
  ftransactionid VARCHAR(255) NULL,
  ftransactionid2 VARCHAR(255) NULL,
  fdocumenttype VARCHAR(255) NULL,
  fpayloadcontent LONGTEXT NULL,
  fcontenttype VARCHAR(255) NULL,
  ftimestamp VARCHAR(30) NULL,
  fispayloadcompress INT NULL DEFAULT 0,
  facceptfile INT NULL DEFAULT 0,
  fupdatestatus INT NULL DEFAULT 0,
  fextractfilename VARCHAR(512) NULL DEFAULT '',
  freferenceno VARCHAR(255) NULL DEFAULT '',
  KEY ix_cusres_webapi_transaction (ftransactionid),
  KEY ix_cusres_webapi_transaction2 (ftransactionid2)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;
