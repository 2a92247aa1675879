-- Text templates and documents: the stored texts and the header bands with their register.

-- Stored texts (receipt templates and similar documents), one row per name and part number.
CREATE TABLE wtxt (
  wtxt_nome  VARCHAR(40) NOT NULL,
  wtxt_parag INTEGER     NOT NULL,
  wtxt_texto TEXT,
  PRIMARY KEY (wtxt_nome, wtxt_parag)
);

-- Header bands: a header is the bands of one type, sector and name. The unique key keeps two
-- editors saving the same new band from storing it twice.
CREATE TABLE cab (
  cab_id      INTEGER PRIMARY KEY,
  cab_tipo    VARCHAR(10),
  cab_str_cod VARCHAR(10),
  cab_nome    VARCHAR(60),
  cab_banda   VARCHAR(10),
  cab_texto   TEXT,
  UNIQUE (cab_tipo, cab_str_cod, cab_nome, cab_banda)
);

-- Register of the header bands saved through the header editor; a header with a registered band
-- is in use.
CREATE TABLE wcab (
  wcab_id INTEGER NOT NULL PRIMARY KEY
);
