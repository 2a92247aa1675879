-- The billing object: fee rules and their free split lines, provider groups, companies,
-- providers, service orders and attendances as the fee-rule and origin lookups read them, note
-- movements with their per-item amounts, provider payout periods, and the billing columns of
-- notes, settings, company groups, sectors and payment items. Only the columns billing uses.

-- Fee rules: the candidate's conditions and the six split slots (account, fixed value per unit,
-- percentage); hon_ind_rat "S" when the rule uses free split lines instead.
CREATE TABLE hon (
  hon_seq       INTEGER PRIMARY KEY,
  hon_med       INTEGER,
  hon_aux       INTEGER,
  hon_ctf       VARCHAR(10),
  hon_ctf_categ VARCHAR(5),
  hon_str       VARCHAR(20),
  hon_str_solic VARCHAR(20),
  hon_psv_vinc  VARCHAR(5),
  hon_cnv_cod   VARCHAR(20),
  hon_smk_tipo  VARCHAR(5),
  hon_smk_cod   VARCHAR(20),
  hon_emp_cod   INTEGER,
  hon_gmr_cod   INTEGER,
  hon_ih_origem VARCHAR(5),
  hon_psv_solic INTEGER,
  hon_dia       VARCHAR(5),
  hon_hor_ini   VARCHAR(8),
  hon_hor_fim   VARCHAR(8),
  hon_dthr_ini  TIMESTAMP,
  hon_dthr_fim  TIMESTAMP,
  hon_dce_id    INTEGER,
  hon_ind_rat   VARCHAR(1),
  hon_cc1 VARCHAR(20), hon_vl1 DECIMAL(15,4), hon_pc1 DECIMAL(15,4),
  hon_cc2 VARCHAR(20), hon_vl2 DECIMAL(15,4), hon_pc2 DECIMAL(15,4),
  hon_cc3 VARCHAR(20), hon_vl3 DECIMAL(15,4), hon_pc3 DECIMAL(15,4),
  hon_cc4 VARCHAR(20), hon_vl4 DECIMAL(15,4), hon_pc4 DECIMAL(15,4),
  hon_cc5 VARCHAR(20), hon_vl5 DECIMAL(15,4), hon_pc5 DECIMAL(15,4),
  hon_cc6 VARCHAR(20), hon_vl6 DECIMAL(15,4), hon_pc6 DECIMAL(15,4)
);

-- Free split lines of a fee rule, in line order.
CREATE TABLE hon_r (
  hon_r_hon_seq INTEGER NOT NULL,
  hon_r_seq     INTEGER NOT NULL,
  hon_r_tipo    VARCHAR(2),
  hon_r_ccr_cod VARCHAR(20),
  hon_r_valor   DECIMAL(15,4),
  hon_r_perc    DECIMAL(15,4),
  PRIMARY KEY (hon_r_hon_seq, hon_r_seq)
);

-- Provider groups and companies (row 0 stands for "not specified").
CREATE TABLE gmr (
  gmr_cod  INTEGER PRIMARY KEY,
  gmr_nome VARCHAR(100)
);
CREATE TABLE emp (
  emp_cod           INTEGER PRIMARY KEY,
  emp_cgc           VARCHAR(20),
  emp_raz_soc       VARCHAR(100),
  emp_nome_fantasia VARCHAR(100),
  emp_status        VARCHAR(1)
);

-- Providers and their current accounts.
CREATE TABLE psv (
  psv_cod     INTEGER PRIMARY KEY,
  psv_apel    VARCHAR(50),
  psv_vinc    VARCHAR(5),
  psv_emp_cod INTEGER,
  psv_gmr_cod INTEGER,
  psv_cc      VARCHAR(20)
);

-- Services and their classes (a class's parent and category).
CREATE TABLE smk (
  smk_tipo VARCHAR(5)  NOT NULL,
  smk_cod  VARCHAR(20) NOT NULL,
  smk_ctf  VARCHAR(10),
  PRIMARY KEY (smk_tipo, smk_cod)
);
CREATE TABLE ctf (
  ctf_cod     VARCHAR(10) PRIMARY KEY,
  ctf_tipo    VARCHAR(5),
  ctf_ctf_cod VARCHAR(10),
  ctf_categ   VARCHAR(5),
  ctf_cfo_cod VARCHAR(20)
);

-- Service orders and attendances, as the origin lookups read them.
CREATE TABLE osm (
  osm_serie   INTEGER NOT NULL,
  osm_num     INTEGER NOT NULL,
  osm_pac     INTEGER,
  osm_ori_sol VARCHAR(5),
  osm_str     VARCHAR(20),
  osm_cnv     VARCHAR(20),
  osm_dthr    TIMESTAMP,
  osm_mreq    INTEGER,
  osm_cid_cod VARCHAR(10),
  PRIMARY KEY (osm_serie, osm_num)
);
CREATE TABLE hsp (
  hsp_pac        INTEGER NOT NULL,
  hsp_num        INTEGER NOT NULL,
  hsp_psv_solic  INTEGER,
  hsp_solic_tipo VARCHAR(5),
  hsp_trat_int   VARCHAR(1),
  PRIMARY KEY (hsp_pac, hsp_num)
);

-- Executing-sector rules.
CREATE TABLE dse (
  dse_id         INTEGER PRIMARY KEY,
  dse_del_logica VARCHAR(1),
  dse_smk_tipo   VARCHAR(5),
  dse_smk_cod    VARCHAR(20),
  dse_psv_exe    INTEGER,
  dse_psv_solic  INTEGER,
  dse_str_solic  VARCHAR(20),
  dse_cnv_cod    VARCHAR(20),
  dse_cid_cod    VARCHAR(10),
  dse_dthr_ini   TIMESTAMP,
  dse_dthr_fim   TIMESTAMP,
  dse_ctf_tipo   VARCHAR(5),
  dse_ctf_cod    VARCHAR(10),
  dse_str_exe    VARCHAR(20)
);

-- Order items, with the cash-desk payment item that paid them directly.
CREATE TABLE smm (
  smm_osm_serie     INTEGER NOT NULL,
  smm_osm           INTEGER NOT NULL,
  smm_num           INTEGER NOT NULL,
  smm_med           INTEGER,
  smm_aux           INTEGER,
  smm_tpcod         VARCHAR(5),
  smm_cod           VARCHAR(20),
  smm_str           VARCHAR(20),
  smm_vlr           DECIMAL(15,2),
  smm_qt            DECIMAL(15,4),
  smm_yymm          VARCHAR(6),
  smm_hon_seq       INTEGER,
  smm_dse_id        INTEGER,
  smm_fat_serie     INTEGER,
  smm_sfat          VARCHAR(1),
  smm_cod_amostra   VARCHAR(20),
  smm_exec          VARCHAR(1),
  smm_rdi_mte_serie INTEGER,
  smm_rdi_mte_seq   INTEGER,
  smm_rdi_seq       INTEGER,
  smm_cnv_cod       VARCHAR(20),
  smm_pac_reg       INTEGER,
  PRIMARY KEY (smm_osm_serie, smm_osm, smm_num)
);
CREATE INDEX smm_by_rdi ON smm (smm_rdi_mte_serie, smm_rdi_mte_seq, smm_rdi_seq);

-- Note movements and their per-item received and glosa amounts.
CREATE TABLE mns (
  mns_serie      INTEGER NOT NULL,
  mns_num        INTEGER NOT NULL,
  mns_tipo       VARCHAR(5),
  mns_nfs_tipo   VARCHAR(5),
  mns_nfs_serie  VARCHAR(5),
  mns_nfs_numero INTEGER,
  PRIMARY KEY (mns_serie, mns_num)
);
CREATE TABLE ext (
  ext_id          INTEGER PRIMARY KEY,
  ext_mns_serie   INTEGER,
  ext_mns_num     INTEGER,
  ext_osm_serie   INTEGER,
  ext_osm_num     INTEGER,
  ext_valor_receb DECIMAL(15,2),
  ext_valor_glosa DECIMAL(15,2)
);

-- Provider payout periods (both ends inclusive days).
CREATE TABLE rep (
  rep_serie   INTEGER NOT NULL,
  rep_num     INTEGER NOT NULL,
  rep_dt_inic TIMESTAMP,
  rep_dt_fim  TIMESTAMP,
  PRIMARY KEY (rep_serie, rep_num)
);

-- Billing columns of notes: status, value, fine, taxes with their withholding flags, discount.
ALTER TABLE nfs ADD COLUMN nfs_status VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_valor DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_vlr_multa DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_vlr_iss DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_vlr_ir DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_desconto DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_ir_ret VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_iss_ret VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_vlr_pis DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_vlr_cofins DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_vlr_cssl DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_pis_ret VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_cofins_ret VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_cssl_ret VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_vlr_outros_imp DECIMAL(15,2);
ALTER TABLE nfs ADD COLUMN nfs_emp_codigo VARCHAR(20);

-- Settings row: the rounding account and the account of items without fee rule.
ALTER TABLE cfg ADD COLUMN cfg_cc_arred VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_ccr_no_rat VARCHAR(20);

-- Company groups: logical deletion and the inter-company accounts; sectors: their insurer.
ALTER TABLE gcc ADD COLUMN gcc_del_logica VARCHAR(1);
ALTER TABLE gcc ADD COLUMN gcc_ccr_colig_matriz VARCHAR(20);
ALTER TABLE gcc ADD COLUMN gcc_ccr_colig VARCHAR(20);
ALTER TABLE str ADD COLUMN str_cml_cnv_cod VARCHAR(20);

-- Payment items: their payment, value and payout release flag.
ALTER TABLE rdi ADD COLUMN rdi_mte_serie INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_mte_seq INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_seq INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_valor DECIMAL(15,2);
ALTER TABLE rdi ADD COLUMN rdi_lib_repasse VARCHAR(1);
