-- The current-account ledger and the calendar: accounts and their types, ledger entries, till
-- and competence-month closings, payables, notes, insurers, cheques, payment items' deposit
-- links, accounting-export lines, holidays and the insurer billing calendar. Only the columns the
-- ledger and the calendar use; the cash desk and billing add theirs to the same tables.

-- Account types.
CREATE TABLE tcc (
  tcc_cod   INTEGER PRIMARY KEY,
  tcc_tipo  VARCHAR(1),
  tcc_descr VARCHAR(100)
);

-- Accounts and their running totals.
CREATE TABLE ccr (
  ccr_cod             VARCHAR(20) PRIMARY KEY,
  ccr_tit             VARCHAR(100),
  ccr_tipo            INTEGER,
  ccr_tcc_cod         INTEGER,
  ccr_nat             VARCHAR(1),
  ccr_dini            TIMESTAMP,
  ccr_sini            DECIMAL(15,2),
  ccr_rec             DECIMAL(15,2),
  ccr_sld             DECIMAL(15,2),
  ccr_last_saldo      DECIMAL(15,2),
  ccr_last_saldo_dthr TIMESTAMP,
  ccr_limite          DECIMAL(15,2),
  ccr_fluxo_caixa     VARCHAR(20),
  ccr_gcc_cod         VARCHAR(20)
);

-- Ledger entries: one lot per business operation, numbered within a yearly series.
CREATE TABLE mcc (
  mcc_serie           INTEGER     NOT NULL,
  mcc_lote            INTEGER     NOT NULL,
  mcc_seq             INTEGER     NOT NULL,
  mcc_ccr             VARCHAR(20),
  mcc_tipo            VARCHAR(1),
  mcc_deb             DECIMAL(15,2),
  mcc_cre             DECIMAL(15,2),
  mcc_dt              TIMESTAMP,
  mcc_dt_proc         TIMESTAMP,
  mcc_mmyy            VARCHAR(6),
  mcc_doc             VARCHAR(50),
  mcc_obs             VARCHAR(50),
  mcc_cfo_cod         VARCHAR(20),
  mcc_cfo_estorno     VARCHAR(20),
  mcc_str_cod         VARCHAR(20),
  mcc_usr_login       VARCHAR(30),
  mcc_cnv             VARCHAR(20),
  mcc_fne_cod         VARCHAR(20),
  mcc_nominal_a       VARCHAR(100),
  mcc_dt_emissao      TIMESTAMP,
  mcc_concilia        VARCHAR(1),
  mcc_dt_compensa     TIMESTAMP,
  mcc_dt_concilia     TIMESTAMP,
  mcc_gcc_cod         VARCHAR(20),
  mcc_gcc_cod_ger     VARCHAR(20),
  mcc_seq_contrap     INTEGER,
  mcc_proced          VARCHAR(20),
  mcc_gr_ses_id       INTEGER,
  mcc_cpg_serie       INTEGER,
  mcc_cpg_num         INTEGER,
  mcc_ipg_parc        INTEGER,
  mcc_ind_cpg_geracao VARCHAR(1),
  mcc_cct_cpg_repasse INTEGER,
  mcc_nfs_tipo        VARCHAR(5),
  mcc_nfs_serie       VARCHAR(5),
  mcc_nfs_num         INTEGER,
  mcc_mns_serie       INTEGER,
  mcc_mns_num         INTEGER,
  mcc_mov             VARCHAR(5),
  mcc_hon_seq         INTEGER,
  mcc_vle_serie       INTEGER,
  mcc_vle_num         INTEGER,
  mcc_cct_cod         INTEGER,
  mcc_bcp_serie       INTEGER,
  mcc_bcp_num         INTEGER,
  mcc_seq_bcp_comp    INTEGER,
  mcc_qt_it           DECIMAL(15,4),
  mcc_pti_cod         INTEGER,
  mcc_aee_id          INTEGER,
  PRIMARY KEY (mcc_serie, mcc_lote, mcc_seq)
);
CREATE INDEX mcc_by_ccr_dt ON mcc (mcc_ccr, mcc_tipo, mcc_dt);

-- Till closings; account "99999" is the general closing of all accounts.
CREATE TABLE fcx (
  fcx_ccr_caixa  VARCHAR(20) NOT NULL,
  fcx_dthr_fim   TIMESTAMP   NOT NULL,
  fcx_status     VARCHAR(1),
  fcx_saldo_conc DECIMAL(15,2)
);
CREATE INDEX fcx_by_ccr ON fcx (fcx_ccr_caixa, fcx_dthr_fim);

-- Competence-month closings ("E" closed).
CREATE TABLE emc (
  emc_mmyy   VARCHAR(6) PRIMARY KEY,
  emc_status VARCHAR(1)
);

-- Payables and their instalments.
CREATE TABLE cpg (
  cpg_serie            INTEGER NOT NULL,
  cpg_num              INTEGER NOT NULL,
  cpg_dt_doc_emiss     TIMESTAMP,
  cpg_yymm_competencia VARCHAR(6),
  PRIMARY KEY (cpg_serie, cpg_num)
);
CREATE TABLE ipg (
  ipg_cpg_serie INTEGER NOT NULL,
  ipg_cpg_num   INTEGER NOT NULL,
  ipg_parc      INTEGER NOT NULL,
  ipg_mmyy      VARCHAR(6),
  ipg_dt_vcto   TIMESTAMP,
  ipg_status    VARCHAR(1),
  PRIMARY KEY (ipg_cpg_serie, ipg_cpg_num, ipg_parc)
);

-- Billing notes.
CREATE TABLE nfs (
  nfs_tipo    VARCHAR(5) NOT NULL,
  nfs_serie   VARCHAR(5) NOT NULL,
  nfs_numero  INTEGER    NOT NULL,
  nfs_dt_emis TIMESTAMP,
  PRIMARY KEY (nfs_tipo, nfs_serie, nfs_numero)
);

-- Insurers and their note terms.
CREATE TABLE cnv (
  cnv_cod                 VARCHAR(20) PRIMARY KEY,
  cnv_nome                VARCHAR(100),
  cnv_emp_cod             INTEGER,
  cnv_prazo_vcto_fat      INTEGER,
  cnv_prazo_vcto_fat_tipo VARCHAR(1)
);

-- Cheques and the reversal entry of a cancelled one.
CREATE TABLE chq (
  chq_ccr_banco      VARCHAR(20) NOT NULL,
  chq_numero         INTEGER     NOT NULL,
  chq_status         VARCHAR(1),
  chq_motivo_cancela VARCHAR(255),
  chq_mcc_serie      INTEGER,
  chq_mcc_lote       INTEGER,
  chq_mcc_seq        INTEGER,
  PRIMARY KEY (chq_ccr_banco, chq_numero)
);

-- Payment items: the link of a deposit to its ledger lot.
CREATE TABLE rdi (
  rdi_id            INTEGER PRIMARY KEY,
  rdi_mcc_serie_dep INTEGER,
  rdi_mcc_lote_dep  INTEGER
);

-- Accounting-export batches and lines.
CREATE TABLE exc (
  exc_id                 INTEGER PRIMARY KEY,
  exc_ind_fechado        VARCHAR(1),
  exc_dthr_fecha_parcial TIMESTAMP
);
CREATE TABLE lct (
  lct_id         INTEGER PRIMARY KEY,
  lct_reg_proced VARCHAR(5),
  lct_mcc_serie  INTEGER,
  lct_mcc_lote   INTEGER,
  lct_mcc_seq    INTEGER,
  lct_exc_id     INTEGER,
  lct_dthr       TIMESTAMP
);

-- Holidays and closed periods of a sector ("999" every sector), both ends inclusive.
CREATE TABLE cal (
  cal_desc    VARCHAR(100),
  cal_dthr1   TIMESTAMP NOT NULL,
  cal_dthr2   TIMESTAMP NOT NULL,
  cal_str_cod VARCHAR(20)
);
CREATE INDEX cal_by_dthr ON cal (cal_dthr1, cal_dthr2);

-- Insurer billing calendar: the due date of notes sent inside a window.
CREATE TABLE cft (
  cft_cnv_cod      VARCHAR(20) NOT NULL,
  cft_dt_envio     TIMESTAMP   NOT NULL,
  cft_dt_envio_fim TIMESTAMP   NOT NULL,
  cft_dt_venc      TIMESTAMP
);

-- The account a sector posts to.
ALTER TABLE str ADD COLUMN str_cc VARCHAR(20);
