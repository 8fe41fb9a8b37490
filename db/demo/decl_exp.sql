-- Demo export declarations offered for import into a manifest (STATUS N).

INSERT INTO decl (referenceNo, STATUS, DECLNO, HBL, MBL, ReleasedPort, Gross, GrossUnit, PCK, PCKUNT, Net, NetUnit, SHIPPINGMARK, EXPNMEEN, EXPNMETH) VALUES
  ('EXPDEMO2503000201', 'N', 'A0102250300021', 'HBL-EXP-0201', 'MBL-NKI-250312', '3101', 15300.0, 'KGM', 60, 'BE', 15000.0, 'KGM', 'DSW/VTE', 'Demo Steel Works Co., Ltd.', 'บริษัท สาธิตเหล็กกล้า จำกัด'),
  ('EXPDEMO2503000202', 'N', 'A0102250300022', 'HBL-EXP-0202', 'MBL-NKI-250312', '3101', 5400.0, 'KGM', 200, 'CT', 5000.0, 'KGM', 'DF/VTE', 'Demo Foods Co., Ltd.', 'บริษัท อาหารสาธิต จำกัด'),
  ('EXPDEMO2503000203', 'N', 'A0103250300023', 'HBL-EXP-0203', 'MBL-ARY-250313', '3801', 3100.0, 'KGM', 100, 'CT', 3000.0, 'KGM', 'DF/POI', 'Demo Foods Co., Ltd.', 'บริษัท อาหารสาธิต จำกัด');

INSERT INTO dtl (referenceNo, DeclItem, Quantity, QuantityUnit, InvoiceNo, ProductDescriptionEN1) VALUES
  ('EXPDEMO2503000201', 1, 60.0, 'C62', 'EX-DS-2512-01', 'STEEL REINFORCING BARS 12 MM'),
  ('EXPDEMO2503000202', 1, 120.0, 'CT', 'EX-DF-2512-02', 'CANNED PINEAPPLE IN SYRUP'),
  ('EXPDEMO2503000202', 2, 80.0, 'CT', 'EX-DF-2512-02', 'CANNED SWEET CORN'),
  ('EXPDEMO2503000203', 1, 3000.0, 'KGM', 'EX-DF-2513-01', 'FRESH MANGOSTEEN');

INSERT INTO inv (referenceNo, InvoiceNo, SELLNMEEN, SELLNO, SELLDTR, SELLSPV, SELLPVN, SELLPOST, sellcty, SELLTAXNO, SELLBRANCH, BUYNMEEN, BUYNO, BUYDTR, BUYSPV, BUYPVN, BUYPOST, buycty, BUYTAXNO, BUYBRANCH) VALUES
  ('EXPDEMO2503000201', 'EX-DS-2512-01', 'Demo Steel Works Co., Ltd.', '99/9 หมู่ 4 ถนนมิตรภาพ', 'หนองกอมเกาะ', 'เมืองหนองคาย', 'หนองคาย', '43000', 'TH', '0435599000011', '000000', 'Vientiane Demo Mart Co., Ltd.', '301 Lane Xang Avenue', 'Chanthabouly', '', 'Vientiane Capital', '01000', 'LA', '', ''),
  ('EXPDEMO2503000202', 'EX-DF-2512-02', 'Demo Foods Co., Ltd.', '88 ซอยสุขุมวิท 50', 'พระโขนง', 'คลองเตย', 'กรุงเทพมหานคร', '10260', 'TH', '0105560000021', '000000', 'Vientiane Demo Mart Co., Ltd.', '301 Lane Xang Avenue', 'Chanthabouly', '', 'Vientiane Capital', '01000', 'LA', '', ''),
  ('EXPDEMO2503000203', 'EX-DF-2513-01', 'Demo Foods Co., Ltd.', '88 ซอยสุขุมวิท 50', 'พระโขนง', 'คลองเตย', 'กรุงเทพมหานคร', '10260', 'TH', '0105560000021', '000000', 'Poipet Demo Wholesale Co., Ltd.', '18 National Road 5', 'Poipet', '', 'Banteay Meanchey', '', 'KH', '', '');
