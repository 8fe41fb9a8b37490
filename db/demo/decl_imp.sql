-- Demo import declarations offered for import into a manifest (STATUS N).

INSERT INTO decl (referenceNo, STATUS, DECLNO, HBL, MBL, ReleasePort, Gross, GrossUnit, PCK, PCKUNT, Net, NetUnit, SHIPPINGMARK1, CPNMEEN, CPNMETH) VALUES
  ('IMPDEMO2503000101', 'N', 'A0101250300011', 'HBL-IMP-0101', 'MBL-VTE-250310', '3102', 12400.0, 'KGM', 500, 'BG', 12000.0, 'KGM', 'N/M', 'Demo Foods Co., Ltd.', 'บริษัท อาหารสาธิต จำกัด'),
  ('IMPDEMO2503000102', 'N', 'A0101250300012', 'HBL-IMP-0102', 'MBL-VTE-250310', '3102', 6300.0, 'KGM', 42, 'BE', 6000.0, 'KGM', 'SVT-02/42', 'Demo Foods Co., Ltd.', 'บริษัท อาหารสาธิต จำกัด'),
  ('IMPDEMO2503000103', 'N', 'A0201250300013', 'HBL-IMP-0103', 'MBL-SVK-250311', '3201', 2150.0, 'KGM', 80, 'CT', 2000.0, 'KGM', 'MDT/MKD', 'Mukda Demo Trading Ltd., Part.', 'ห้างหุ้นส่วนจำกัด มุกดาสาธิตการค้า');

INSERT INTO dtl (referenceNo, DeclItem, Quantity, QuantityUnit, InvoiceNo, ProductDescriptionEN1) VALUES
  ('IMPDEMO2503000101', 1, 8000.0, 'KGM', 'INV-MK-2510', 'DRIED CASSAVA CHIPS'),
  ('IMPDEMO2503000101', 2, 4000.0, 'KGM', 'INV-MK-2510', 'CASSAVA STARCH'),
  ('IMPDEMO2503000102', 1, 42.0, 'C62', 'INV-SV-0320', 'SAWN TEAK WOOD PLANKS'),
  ('IMPDEMO2503000103', 1, 1200.0, 'KGM', 'INV-MK-2511', 'GREEN COFFEE BEANS, ARABICA'),
  ('IMPDEMO2503000103', 2, 800.0, 'KGM', 'INV-MK-2512', 'ROASTED COFFEE BEANS');

INSERT INTO inv (referenceNo, InvoiceNo, SELLNMEEN, SELLNO, SELLDTR, SELLSPV, SELLPVN, SELLPOST, sellcty, SELLTAXNO, SELLBRANCH, BUYNMEEN, BUYNO, BUYDTR, BUYSPV, BUYPVN, BUYPOST, buycty, BUYTAXNO, BUYBRANCH) VALUES
  ('IMPDEMO2503000101', 'INV-MK-2510', 'Mekong Demo Agro Co., Ltd.', '12 Thadeua Road', 'Sisattanak', '', 'Vientiane Capital', '01000', 'LA', '', '', 'Demo Foods Co., Ltd.', '88 ซอยสุขุมวิท 50', 'พระโขนง', 'คลองเตย', 'กรุงเทพมหานคร', '10260', 'TH', '0105560000021', '000000'),
  ('IMPDEMO2503000102', 'INV-SV-0320', 'Savan Demo Timber Sole Co., Ltd.', '45 Route 9', 'Kaysone Phomvihane', '', 'Savannakhet', '13000', 'LA', '', '', 'Demo Foods Co., Ltd.', '88 ซอยสุขุมวิท 50', 'พระโขนง', 'คลองเตย', 'กรุงเทพมหานคร', '10260', 'TH', '0105560000021', '000000'),
  ('IMPDEMO2503000103', 'INV-MK-2511', 'Mekong Demo Agro Co., Ltd.', '12 Thadeua Road', 'Sisattanak', '', 'Vientiane Capital', '01000', 'LA', '', '', 'Mukda Demo Trading Ltd., Part.', '7 ถนนสำราญชายโขง', 'มุกดาหาร', 'เมืองมุกดาหาร', 'มุกดาหาร', '49000', 'TH', '0493560000031', '000001'),
  ('IMPDEMO2503000103', 'INV-MK-2512', 'Mekong Demo Agro Co., Ltd.', '12 Thadeua Road', 'Sisattanak', '', 'Vientiane Capital', '01000', 'LA', '', '', 'Mukda Demo Trading Ltd., Part.', '7 ถนนสำราญชายโขง', 'มุกดาหาร', 'เมืองมุกดาหาร', 'มุกดาหาร', '49000', 'TH', '0493560000031', '000001');
