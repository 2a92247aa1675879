-- Billing notes: pre-invoices and their receipt forecasts, glosa items billed again, cash-desk
-- payments behind a note, payout and settlement items that used a note, and the columns that
-- processing and cancelling a note read or write on notes, insurers, accounts, order items,
-- movements, per-item records and accounting-export rows. Only the columns billing uses.

-- Pre-invoices and the note they are billed on.
CREATE TABLE fat (
  fat_serie        INTEGER NOT NULL,
  fat_num          INTEGER NOT NULL,
  fat_stat         VARCHAR(1),
  fat_nfs_tipo     VARCHAR(5),
  fat_nfs_serie    VARCHAR(5),
  fat_nfs_numero   INTEGER,
  fat_val          DECIMAL(15,2),
  fat_cnv          VARCHAR(20),
  fat_demi         TIMESTAMP,
  fat_venc         TIMESTAMP,
  fat_ind_lab      VARCHAR(1),
  fat_ind_nfs_proc VARCHAR(1),
  fat_str_cod_sol  VARCHAR(20),
  PRIMARY KEY (fat_serie, fat_num)
);
CREATE INDEX fat_by_nfs ON fat (fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero);

-- Receipt forecasts of pre-invoices ("S" realized with its moment, "N" not).
CREATE TABLE pvr (
  pvr_fat_serie      INTEGER NOT NULL,
  pvr_fat_num        INTEGER NOT NULL,
  pvr_ind_realizada  VARCHAR(1),
  pvr_dthr_realizada TIMESTAMP,
  PRIMARY KEY (pvr_fat_serie, pvr_fat_num)
);

-- Glosa items: an item's disallowed amount and the "NR" note that bills it again, with the
-- movement that opened that note.
CREATE TABLE glf (
  glf_id         INTEGER PRIMARY KEY,
  glf_osm_serie  INTEGER,
  glf_osm_num    INTEGER,
  glf_smm_num    INTEGER,
  glf_vlr_item   DECIMAL(15,2),
  glf_nfs_tipo   VARCHAR(5),
  glf_nfs_serie  VARCHAR(5),
  glf_nfs_numero INTEGER,
  glf_mns_serie  INTEGER,
  glf_mns_num    INTEGER
);
CREATE INDEX glf_by_nfs ON glf (glf_nfs_tipo, glf_nfs_serie, glf_nfs_numero);

-- Cash-desk payments and the "NC" note that records them.
CREATE TABLE mte (
  mte_serie        INTEGER NOT NULL,
  mte_seq          INTEGER NOT NULL,
  mte_ind_copartic VARCHAR(1),
  mte_status       VARCHAR(1),
  mte_nfs_tipo     VARCHAR(5),
  mte_nfs_serie    VARCHAR(5),
  mte_nfs_numero   INTEGER,
  PRIMARY KEY (mte_serie, mte_seq)
);

-- Provider-payout items and settlement items that used a note.
CREATE TABLE irp (
  irp_id         INTEGER PRIMARY KEY,
  irp_rep_serie  INTEGER,
  irp_rep_num    INTEGER,
  irp_nfs_tipo   VARCHAR(5),
  irp_nfs_serie  VARCHAR(5),
  irp_nfs_numero INTEGER
);
CREATE TABLE ibx (
  ibx_id           INTEGER PRIMARY KEY,
  ibx_bxa_serie    INTEGER,
  ibx_bxa_num      INTEGER,
  ibx_nfs_nr_tipo  VARCHAR(5),
  ibx_nfs_nr_serie VARCHAR(5),
  ibx_nfs_nr_num   INTEGER
);

-- Notes: processing status and user, due date, sector, company, fiscal note, and the columns a
-- note generated for one pre-invoice is written with.
ALTER TABLE nfs ADD COLUMN nfs_usr_login VARCHAR(30);
ALTER TABLE nfs ADD COLUMN nfs_dthr_proc TIMESTAMP;
ALTER TABLE nfs ADD COLUMN nfs_dt_vcto TIMESTAMP;
ALTER TABLE nfs ADD COLUMN nfs_str_cod VARCHAR(20);
ALTER TABLE nfs ADD COLUMN nfs_emp_cod INTEGER;
ALTER TABLE nfs ADD COLUMN nfs_nfl_serie VARCHAR(5);
ALTER TABLE nfs ADD COLUMN nfs_nfl_num INTEGER;
ALTER TABLE nfs ADD COLUMN nfs_natur_oper VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_bloquete VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_perc_iss DECIMAL(9,4);
ALTER TABLE nfs ADD COLUMN nfs_perc_ir DECIMAL(9,4);
ALTER TABLE nfs ADD COLUMN nfs_perc_multa DECIMAL(9,4);
ALTER TABLE nfs ADD COLUMN nfs_perc_juro DECIMAL(9,4);
ALTER TABLE nfs ADD COLUMN nfs_descr VARCHAR(255);
ALTER TABLE nfs ADD COLUMN nfs_nde_serie VARCHAR(5);
ALTER TABLE nfs ADD COLUMN nfs_nde_tipo VARCHAR(5);
ALTER TABLE nfs ADD COLUMN nfs_nde_num INTEGER;

-- Insurers: the most pre-invoices per note, the letter of the revenue class setting.
ALTER TABLE cnv ADD COLUMN cnv_fat_por_nfs INTEGER;
ALTER TABLE cnv ADD COLUMN cnv_caixa_fatura VARCHAR(1);

-- Accounts: the class their postings take.
ALTER TABLE ccr ADD COLUMN ccr_cfo_cod VARCHAR(20);

-- Order items: their pre-invoice and value adjustment.
ALTER TABLE smm ADD COLUMN smm_fat_num INTEGER;
ALTER TABLE smm ADD COLUMN smm_ajuste_vlr DECIMAL(15,2);
CREATE INDEX smm_by_fat ON smm (smm_fat_serie, smm_fat_num);

-- Movements: value, date, registration, user, release flag, ledger lot.
ALTER TABLE mns ADD COLUMN mns_vlr DECIMAL(15,2);
ALTER TABLE mns ADD COLUMN mns_dt TIMESTAMP;
ALTER TABLE mns ADD COLUMN mns_dt_cad TIMESTAMP;
ALTER TABLE mns ADD COLUMN mns_usr_login VARCHAR(30);
ALTER TABLE mns ADD COLUMN mns_ind_liberado VARCHAR(1);
ALTER TABLE mns ADD COLUMN mns_lote INTEGER;

-- Per-item records: the item, the moment and the provider.
ALTER TABLE ext ADD COLUMN ext_smm_num INTEGER;
ALTER TABLE ext ADD COLUMN ext_dt_mov TIMESTAMP;
ALTER TABLE ext ADD COLUMN ext_psv_cod INTEGER;

-- Accounting-export rows: the note they came from and their kind.
ALTER TABLE lct ADD COLUMN lct_nfs_tipo VARCHAR(5);
ALTER TABLE lct ADD COLUMN lct_nfs_serie VARCHAR(5);
ALTER TABLE lct ADD COLUMN lct_nfs_numero INTEGER;
ALTER TABLE lct ADD COLUMN lct_reg_tipo VARCHAR(5);

-- The ledger entries of a note (balance check and cancellation).
CREATE INDEX mcc_by_nfs ON mcc (mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num);
