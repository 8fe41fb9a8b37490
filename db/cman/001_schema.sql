-- Manifest database.
-- Dates and times are text in the workstation's format; numbers of goods are DOUBLE.
-- Text compares without regard to case (tis620_thai_ci).

CREATE TABLE IF NOT EXISTS cmanhead (
  id INT NOT NULL AUTO_INCREMENT,
  idrefno VARCHAR(13) NOT NULL,
  idjobno VARCHAR(128) NULL,
  idreceivedcontrol VARCHAR(17) NULL,
  idmsgfn VARCHAR(255) NULL,
  idmsgfnindex INT NULL,
  idfreightname VARCHAR(256) NULL,
  idfreighttaxid VARCHAR(17) NULL,
  idfreightbranch VARCHAR(6) NULL,
  iddriverid VARCHAR(17) NULL,
  iddrivername VARCHAR(70) NULL,
  idcarlicense VARCHAR(10) NULL,
  idcartype VARCHAR(4) NULL,
  idcartypename VARCHAR(255) NULL,
  idcarprovince VARCHAR(2) NULL,
  idcarprovincename VARCHAR(70) NULL,
  idcarbrandname VARCHAR(35) NULL,
  idcararrivaldate VARCHAR(30) NULL,
  idportloading VARCHAR(5) NULL,
  idportloadingname VARCHAR(255) NULL,
  idportdischarge VARCHAR(5) NULL,
  idportdischargename VARCHAR(255) NULL,
  idportdelivery VARCHAR(5) NULL,
  idportdeliveryname VARCHAR(255) NULL,
  idshednumber VARCHAR(4) NULL,
  idshednumbername VARCHAR(255) NULL,
  idcontainerno VARCHAR(17) NULL,
  idcontainercode VARCHAR(4) NULL,
  idcontainertype VARCHAR(255) NULL,
  idcontainertypeindex INT NULL,
  idstatus VARCHAR(1) NULL,
  idgdate VARCHAR(30) NULL,
  idgtime VARCHAR(30) NULL,
  idrdate VARCHAR(30) NULL,
  idrtime VARCHAR(30) NULL,
  iduserpg VARCHAR(255) NULL,
  idbox VARCHAR(4) NULL,
  idmodetrans VARCHAR(255) NULL,
  idprocessind VARCHAR(255) NULL,
  idmbl VARCHAR(35) NULL,
  idcarcountry VARCHAR(2) NULL,
  idcarcountryname VARCHAR(70) NULL,
  idtrailerlicense VARCHAR(10) NULL,
  idtrailerprovince VARCHAR(2) NULL,
  idtrailerprovincename VARCHAR(70) NULL,
  idtrailercountry VARCHAR(2) NULL,
  idtrailercountryname VARCHAR(70) NULL,
  idtrailerbrandname VARCHAR(35) NULL,
  idtrailerlicense2 VARCHAR(10) NULL,
  idtrailerprovince2 VARCHAR(2) NULL,
  idtrailerprovincename2 VARCHAR(70) NULL,
  idtrailercountry2 VARCHAR(2) NULL,
  idtrailercountryname2 VARCHAR(70) NULL,
  idtrailerbrandname2 VARCHAR(35) NULL,
  iddeparturedate VARCHAR(30) NULL,
  idportbonded VARCHAR(4) NULL,
  idportbondedname VARCHAR(255) NULL,
  ideseal VARCHAR(35) NULL,
  idgpsid VARCHAR(35) NULL,
  idtaxinc VARCHAR(17) NULL,
  iddocnumber VARCHAR(35) NULL,
  idcancelitem VARCHAR(1) NULL,
  PRIMARY KEY (id),
  UNIQUE KEY ux_cmanhead_idrefno (idrefno),
  KEY ix_cmanhead_box_status (idbox, idstatus)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Items. (idrefno, iditem) is not unique: renumbering passes through duplicates.
-- Party codes and streets are as wide as in the party tables they are copied from.
CREATE TABLE IF NOT EXISTS cmandetail (
  id INT NOT NULL AUTO_INCREMENT,
  idrefno VARCHAR(13) NOT NULL,
  iditem VARCHAR(4) NOT NULL,
  idspcode VARCHAR(256) NULL,
  idspname VARCHAR(70) NULL,
  idspcp VARCHAR(512) NULL,
  idspstreet VARCHAR(70) NULL,
  idspdistrict VARCHAR(35) NULL,
  idspsubprovince VARCHAR(35) NULL,
  idspprovince VARCHAR(35) NULL,
  idsppostcode VARCHAR(9) NULL,
  idspcountry VARCHAR(2) NULL,
  idspcountrytxt VARCHAR(70) NULL,
  idsptax VARCHAR(17) NULL,
  idspbranch VARCHAR(6) NULL,
  idcncode VARCHAR(256) NULL,
  idcnname VARCHAR(70) NULL,
  idcncp VARCHAR(512) NULL,
  idcnstreet VARCHAR(70) NULL,
  idcndistrict VARCHAR(35) NULL,
  idcnsubprovince VARCHAR(35) NULL,
  idcnprovince VARCHAR(35) NULL,
  idcnpostcode VARCHAR(9) NULL,
  idcncountry VARCHAR(2) NULL,
  idcncountrytxt VARCHAR(70) NULL,
  idcntax VARCHAR(17) NULL,
  idcnbranch VARCHAR(6) NULL,
  idnpcode VARCHAR(256) NULL,
  idnpname VARCHAR(70) NULL,
  idnpcp VARCHAR(512) NULL,
  idnpstreet VARCHAR(70) NULL,
  idnpdistrict VARCHAR(35) NULL,
  idnpsubprovince VARCHAR(35) NULL,
  idnpprovince VARCHAR(35) NULL,
  idnppostcode VARCHAR(9) NULL,
  idnpcountry VARCHAR(2) NULL,
  idnpcountrytxt VARCHAR(70) NULL,
  idnptax VARCHAR(17) NULL,
  idnpbranch VARCHAR(6) NULL,
  idtacode VARCHAR(256) NULL,
  idtaname VARCHAR(70) NULL,
  idtacp VARCHAR(512) NULL,
  idtastreet VARCHAR(70) NULL,
  idtadistrict VARCHAR(35) NULL,
  idtasubprovince VARCHAR(35) NULL,
  idtaprovince VARCHAR(35) NULL,
  idtapostcode VARCHAR(9) NULL,
  idtacountry VARCHAR(2) NULL,
  idtacountrytxt VARCHAR(70) NULL,
  idtatax VARCHAR(17) NULL,
  idtabranch VARCHAR(6) NULL,
  idcorn VARCHAR(255) NULL,
  idcornindex INT NULL,
  idnet DOUBLE NULL,
  idnetunit VARCHAR(3) NULL,
  idqty DOUBLE NULL,
  idqtyunit VARCHAR(3) NULL,
  idgross DOUBLE NULL,
  idgrossunit VARCHAR(3) NULL,
  idpackage INT NULL,
  idpackageunit VARCHAR(2) NULL,
  idshippingmark VARCHAR(512) NULL,
  iddscgoods VARCHAR(512) NULL,
  idcargotype VARCHAR(255) NULL,
  idcargotypeindex INT NULL,
  idcargomove VARCHAR(255) NULL,
  idcargomoveindex INT NULL,
  idunnumber VARCHAR(255) NULL,
  idimoclass VARCHAR(255) NULL,
  idstatus VARCHAR(1) NULL,
  iduserpg VARCHAR(255) NULL,
  idbox VARCHAR(4) NULL,
  idhbl VARCHAR(35) NULL,
  idportplace VARCHAR(5) NULL,
  idportplacetxt VARCHAR(255) NULL,
  iducr VARCHAR(35) NULL,
  idtotalfreval DOUBLE NULL,
  idtotalfrevalunit VARCHAR(3) NULL,
  idbasefreval DOUBLE NULL,
  idbasefrevalunit VARCHAR(3) NULL,
  idinv VARCHAR(512) NULL,
  iddecl VARCHAR(35) NULL,
  idlastitem VARCHAR(1) NULL,
  idcancelitem VARCHAR(1) NULL,
  PRIMARY KEY (id),
  KEY ix_cmandetail_item (idrefno, iditem)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS dgdtail (
  id INT NOT NULL AUTO_INCREMENT,
  idrefno VARCHAR(13) NOT NULL,
  iditem VARCHAR(4) NOT NULL,
  idcode VARCHAR(4) NULL,
  idimo VARCHAR(4) NULL,
  idundg VARCHAR(4) NULL,
  idlast VARCHAR(1) NULL,
  PRIMARY KEY (id),
  KEY ix_dgdtail_item (idrefno, iditem, id)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS ctndtail (
  id INT NOT NULL AUTO_INCREMENT,
  idrefno VARCHAR(13) NOT NULL,
  iditem VARCHAR(4) NOT NULL,
  idconno VARCHAR(17) NULL,
  idconsize VARCHAR(4) NULL,
  idcontype VARCHAR(255) NULL,
  idsealno VARCHAR(35) NULL,
  idlast VARCHAR(1) NULL,
  PRIMARY KEY (id),
  KEY ix_ctndtail_item (idrefno, iditem, id)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Exchange log. The reference number may come from a received mail, so it is
-- given more room than a reference number needs.
CREATE TABLE IF NOT EXISTS xmlrec (
  idxmltype VARCHAR(255) NULL,
  idrefno VARCHAR(35) NULL,
  iddatestamp VARCHAR(30) NULL,
  idtimestamp VARCHAR(30) NULL,
  iduserpg VARCHAR(255) NULL,
  idbox VARCHAR(4) NULL,
  idstatus VARCHAR(255) NULL,
  KEY ix_xmlrec_datestamp (iddatestamp),
  KEY ix_xmlrec_refno (idrefno)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Customs answers as received.
CREATE TABLE IF NOT EXISTS cusresrec (
  idmessagetype VARCHAR(35) NULL,
  idreferenceno VARCHAR(255) NULL,
  idtimestamp VARCHAR(30) NULL,
  idreceivedcontrolno VARCHAR(35) NULL,
  idlocalport VARCHAR(255) NULL,
  idlocalporttype VARCHAR(255) NULL,
  iddocnumber VARCHAR(255) NULL,
  idmessage TEXT NULL,
  iderrorcode VARCHAR(255) NULL,
  idstatus VARCHAR(1) NULL,
  iditem VARCHAR(4) NULL,
  KEY ix_cusresrec_refno (idreferenceno)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS send_webapi (
  faccesscode VARCHAR(255) NULL,
  ftransactionid VARCHAR(255) NULL,
  fdocumenttype VARCHAR(255) NULL,
  fsenderpartnerid VARCHAR(255) NULL,
  freceiptPartnerId VARCHAR(255) NULL,
  freferenceno VARCHAR(255) NULL,
  fdescription VARCHAR(512) NULL,
  fpayloadcontent LONGTEXT NULL,
  fcontenttype VARCHAR(255) NULL,
  fpayloadfilename VARCHAR(512) NULL,
  fispayloadcompress VARCHAR(255) NULL,
  ftimestamp VARCHAR(30) NULL,
  KEY ix_send_webapi_transaction (ftransactionid)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- The error answer step looks downloaded answers up through this database;
-- without the table that lookup fails instead of finding nothing.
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

-- Program users. idpassword holds an Argon2id hash string; empty: no password needed.
CREATE TABLE IF NOT EXISTS userlogin (
  iduser VARCHAR(255) NOT NULL,
  idpassword VARCHAR(255) NULL,
  idbox VARCHAR(4) NULL,
  stadmin VARCHAR(1) NULL,
  UseQKIM CHAR(1) NULL,
  UseQKEX CHAR(1) NULL,
  UseCMNF CHAR(1) NULL,
  PRIMARY KEY (iduser)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS loginrec (
  ID INT NOT NULL AUTO_INCREMENT,
  user_name VARCHAR(255) NULL,
  host_name VARCHAR(255) NULL,
  login_datetime DATETIME NULL,
  logout_datetime DATETIME NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS ediuser (
  idbox VARCHAR(4) NOT NULL,
  refnum VARCHAR(9) NULL,
  taxno VARCHAR(35) NULL,
  pop3 VARCHAR(256) NULL,
  pop3port INT NULL DEFAULT 110,
  pop3user VARCHAR(100) NULL,
  pop3pwd VARCHAR(100) NULL,
  smtp VARCHAR(256) NULL,
  smtpport INT NULL DEFAULT 25,
  smtpuser VARCHAR(100) NULL,
  smtppwd VARCHAR(100) NULL,
  youremail VARCHAR(256) NULL,
  toemail VARCHAR(256) NULL,
  webapiserver VARCHAR(512) NULL,
  webapiusername VARCHAR(255) NULL,
  webapipassword VARCHAR(255) NULL,
  PRIMARY KEY (idbox)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- The four party tables share their columns.
CREATE TABLE IF NOT EXISTS shipper (
  idcode VARCHAR(256) NOT NULL,
  idname VARCHAR(70) NULL,
  idcpname VARCHAR(512) NULL,
  idstreet VARCHAR(70) NULL,
  iddistrict VARCHAR(35) NULL,
  idsubprovince VARCHAR(35) NULL,
  idprovince VARCHAR(35) NULL,
  idpostcode VARCHAR(9) NULL,
  idcountry VARCHAR(2) NULL,
  idcountrytxt VARCHAR(70) NULL,
  idtax VARCHAR(17) NULL,
  idbranch VARCHAR(6) NULL,
  PRIMARY KEY (idcode)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS consignee (
  idcode VARCHAR(256) NOT NULL,
  idname VARCHAR(70) NULL,
  idcpname VARCHAR(512) NULL,
  idstreet VARCHAR(70) NULL,
  iddistrict VARCHAR(35) NULL,
  idsubprovince VARCHAR(35) NULL,
  idprovince VARCHAR(35) NULL,
  idpostcode VARCHAR(9) NULL,
  idcountry VARCHAR(2) NULL,
  idcountrytxt VARCHAR(70) NULL,
  idtax VARCHAR(17) NULL,
  idbranch VARCHAR(6) NULL,
  PRIMARY KEY (idcode)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS notifyparty (
  idcode VARCHAR(256) NOT NULL,
  idname VARCHAR(70) NULL,
  idcpname VARCHAR(512) NULL,
  idstreet VARCHAR(70) NULL,
  iddistrict VARCHAR(35) NULL,
  idsubprovince VARCHAR(35) NULL,
  idprovince VARCHAR(35) NULL,
  idpostcode VARCHAR(9) NULL,
  idcountry VARCHAR(2) NULL,
  idcountrytxt VARCHAR(70) NULL,
  idtax VARCHAR(17) NULL,
  idbranch VARCHAR(6) NULL,
  PRIMARY KEY (idcode)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS transhipmentap (
  idcode VARCHAR(256) NOT NULL,
  idname VARCHAR(70) NULL,
  idcpname VARCHAR(512) NULL,
  idstreet VARCHAR(70) NULL,
  iddistrict VARCHAR(35) NULL,
  idsubprovince VARCHAR(35) NULL,
  idprovince VARCHAR(35) NULL,
  idpostcode VARCHAR(9) NULL,
  idcountry VARCHAR(2) NULL,
  idcountrytxt VARCHAR(70) NULL,
  idtax VARCHAR(17) NULL,
  idbranch VARCHAR(6) NULL,
  PRIMARY KEY (idcode)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- The branch holds four digits here and six in cmanhead; both forms fit.
CREATE TABLE IF NOT EXISTS freight (
  idfreightname VARCHAR(256) NOT NULL,
  idfreighttaxid VARCHAR(17) NULL,
  idfreightbranch VARCHAR(6) NULL,
  PRIMARY KEY (idfreightname)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Vehicles (trailers too) and drivers share their columns.
CREATE TABLE IF NOT EXISTS carinfo (
  iddriverid VARCHAR(17) NULL,
  iddrivername VARCHAR(70) NULL,
  idcarlicense VARCHAR(10) NOT NULL,
  idcartype VARCHAR(4) NULL,
  idcartypename VARCHAR(255) NULL,
  idcarprovince VARCHAR(2) NULL,
  idcarprovincename VARCHAR(70) NULL,
  idcarbrandname VARCHAR(35) NULL,
  idcarcountry VARCHAR(2) NULL,
  idcarcountryname VARCHAR(70) NULL,
  PRIMARY KEY (idcarlicense)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE IF NOT EXISTS driverinfo (
  iddriverid VARCHAR(17) NULL,
  iddrivername VARCHAR(70) NOT NULL,
  idcarlicense VARCHAR(10) NULL,
  idcartype VARCHAR(4) NULL,
  idcartypename VARCHAR(255) NULL,
  idcarprovince VARCHAR(2) NULL,
  idcarprovincename VARCHAR(70) NULL,
  idcarbrandname VARCHAR(35) NULL,
  idcarcountry VARCHAR(2) NULL,
  idcarcountryname VARCHAR(70) NULL,
  PRIMARY KEY (iddrivername)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;
