-- Demo reference data: short curated code lists.
-- Countries, currencies and Thai provinces are read from iso-codes at load time.

INSERT INTO rfunt (UNTCDE, UNTNME) VALUES
  ('C62', 'Piece'),
  ('PCE', 'Piece (count)'),
  ('KGM', 'Kilogram'),
  ('GRM', 'Gram'),
  ('TNE', 'Tonne (metric ton)'),
  ('LTR', 'Litre'),
  ('MTR', 'Metre'),
  ('MTK', 'Square metre'),
  ('MTQ', 'Cubic metre'),
  ('SET', 'Set'),
  ('PR', 'Pair'),
  ('DZN', 'Dozen'),
  ('BX', 'Box'),
  ('CT', 'Carton'),
  ('BG', 'Bag'),
  ('RO', 'Roll');

INSERT INTO refpkg (CDE, DSC) VALUES
  ('CT', 'Carton'),
  ('PK', 'Package'),
  ('BG', 'Bag'),
  ('PL', 'Pallet'),
  ('DR', 'Drum'),
  ('BX', 'Box'),
  ('CS', 'Case'),
  ('CR', 'Crate'),
  ('BL', 'Bale'),
  ('BE', 'Bundle'),
  ('RO', 'Roll'),
  ('SA', 'Sack'),
  ('TK', 'Tank'),
  ('VR', 'Bulk, solid, granular');

INSERT INTO refctc (CTRCDE, CTRSIZ, CTRDSC) VALUES
  ('22G1', '20', '20 ft general purpose container'),
  ('42G1', '40', '40 ft general purpose container'),
  ('45G1', '40', '40 ft high cube general purpose container'),
  ('L5G1', '45', '45 ft high cube general purpose container'),
  ('22R1', '20', '20 ft refrigerated container'),
  ('45R1', '40', '40 ft high cube refrigerated container'),
  ('22U1', '20', '20 ft open top container'),
  ('42U1', '40', '40 ft open top container'),
  ('22T1', '20', '20 ft tank container'),
  ('22P1', '20', '20 ft flat rack container'),
  ('42P1', '40', '40 ft flat rack container');

INSERT INTO refcar (CARCDE, TYPDSC) VALUES
  ('11', 'รถกระบะบรรทุก'),
  ('12', 'รถบรรทุก 6 ล้อ'),
  ('13', 'รถบรรทุก 10 ล้อ'),
  ('14', 'รถบรรทุก 12 ล้อ'),
  ('15', 'รถลากจูง (หัวลาก)'),
  ('16', 'รถกึ่งพ่วง'),
  ('17', 'รถพ่วง'),
  ('18', 'รถตู้บรรทุกห้องเย็น'),
  ('19', 'รถบรรทุกของเหลว (แท็งก์)');

INSERT INTO refars (ARSCDE, ARSNME) VALUES
  ('3101', 'ด่านศุลกากรหนองคาย'),
  ('3102', 'โรงพักสินค้าด่านศุลกากรหนองคาย (สะพานมิตรภาพ)'),
  ('3201', 'ด่านศุลกากรมุกดาหาร'),
  ('3301', 'ด่านศุลกากรนครพนม'),
  ('3401', 'ด่านศุลกากรช่องเม็ก'),
  ('3501', 'ด่านศุลกากรเชียงของ'),
  ('3601', 'ด่านศุลกากรเชียงแสน'),
  ('3701', 'ด่านศุลกากรแม่สอด'),
  ('3801', 'ด่านศุลกากรอรัญประเทศ'),
  ('3901', 'ด่านศุลกากรสะเดา'),
  ('3902', 'ด่านศุลกากรปาดังเบซาร์'),
  ('3951', 'คลังสินค้าทัณฑ์บนสาธิต อุดรธานี');

INSERT INTO refipc (IPCCDE, POTNME, CTYCDE) VALUES
  ('THNKI', 'หนองคาย', 'TH'),
  ('THMKD', 'มุกดาหาร', 'TH'),
  ('THNKP', 'นครพนม', 'TH'),
  ('THCMK', 'ช่องเม็ก', 'TH'),
  ('THCKG', 'เชียงของ', 'TH'),
  ('THCSN', 'เชียงแสน', 'TH'),
  ('THMSO', 'แม่สอด', 'TH'),
  ('THARY', 'อรัญประเทศ', 'TH'),
  ('THSDO', 'สะเดา', 'TH'),
  ('THPDB', 'ปาดังเบซาร์', 'TH'),
  ('THBKK', 'กรุงเทพมหานคร', 'TH'),
  ('LAVTE', 'Vientiane', 'LA'),
  ('LASVK', 'Savannakhet', 'LA'),
  ('LATKK', 'Thakhek', 'LA'),
  ('LAVTG', 'Vangtao', 'LA'),
  ('LAHXY', 'Houayxay', 'LA'),
  ('KHPOI', 'Poipet', 'KH'),
  ('MMMWD', 'Myawaddy', 'MM'),
  ('MYBKH', 'Bukit Kayu Hitam', 'MY'),
  ('MYPDB', 'Padang Besar', 'MY'),
  ('CNKMG', 'Kunming', 'CN'),
  ('VNHAN', 'Hanoi', 'VN');
