-- Pre-invoice processing: the filters and results of a pre-invoice, the commercial billing of
-- laboratory items, hospital accounts and their authorisations, the routing rules, service
-- groups, open order flags, reports, collections, repetitions and prices the item selection
-- reads, and the receivable forecast's columns. Only the columns pre-invoice processing uses.

-- Pre-invoices: item filters, kind, totals, who processed them, the batch they belong to.
ALTER TABLE fat ADD COLUMN fat_tipo_fatura VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_psv_cod INTEGER;
ALTER TABLE fat ADD COLUMN fat_ind_zerados VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_osm_atend VARCHAR(5);
ALTER TABLE fat ADD COLUMN fat_ind_previsao VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_ctf_categ VARCHAR(5);
ALTER TABLE fat ADD COLUMN fat_pln_cod VARCHAR(20);
ALTER TABLE fat ADD COLUMN fat_emp_cod INTEGER;
ALTER TABLE fat ADD COLUMN fat_gsv_regra VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_gsv_cod VARCHAR(20);
ALTER TABLE fat ADD COLUMN fat_int_amb VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_hsp_pac INTEGER;
ALTER TABLE fat ADD COLUMN fat_hsp_num INTEGER;
ALTER TABLE fat ADD COLUMN fat_cth_num INTEGER;
ALTER TABLE fat ADD COLUMN fat_dini TIMESTAMP;
ALTER TABLE fat ADD COLUMN fat_dfin TIMESTAMP;
ALTER TABLE fat ADD COLUMN fat_str_cod_exe VARCHAR(20);
ALTER TABLE fat ADD COLUMN fat_ctf_tipo VARCHAR(5);
ALTER TABLE fat ADD COLUMN fat_ctf_cod VARCHAR(10);
ALTER TABLE fat ADD COLUMN fat_lta_cod VARCHAR(20);
ALTER TABLE fat ADD COLUMN fat_ind_tam VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_ind_ih VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_ind_amb VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_ind_laudo VARCHAR(1);
ALTER TABLE fat ADD COLUMN fat_sld DECIMAL(15,2);
ALTER TABLE fat ADD COLUMN fat_usr_login VARCHAR(30);
ALTER TABLE fat ADD COLUMN fat_dthr_proc TIMESTAMP;
ALTER TABLE fat ADD COLUMN fat_lpf_serie INTEGER;

-- Insurers: the most orders or accounts per pre-invoice, the price table, the company group.
ALTER TABLE cnv ADD COLUMN cnv_oss_fatura INTEGER;
ALTER TABLE cnv ADD COLUMN cnv_tab VARCHAR(20);
ALTER TABLE cnv ADD COLUMN cnv_gcc_cod VARCHAR(20);

-- Notes: "S" only orders with an open flag row.
ALTER TABLE nfs ADD COLUMN nfs_ind_fpc VARCHAR(1);

-- Order items: package role, invoice type, account, parent, SUS note, cost, insurer control,
-- attendance, parent service, and the commercial (laboratory) billing.
ALTER TABLE smm ADD COLUMN smm_pacote VARCHAR(1);
ALTER TABLE smm ADD COLUMN smm_tipo_fatura VARCHAR(1);
ALTER TABLE smm ADD COLUMN smm_cth_num INTEGER;
ALTER TABLE smm ADD COLUMN smm_num_pai INTEGER;
ALTER TABLE smm ADD COLUMN smm_sus_nf_num INTEGER;
ALTER TABLE smm ADD COLUMN smm_preco_custo DECIMAL(15,2);
ALTER TABLE smm ADD COLUMN smm_ctle_cnv VARCHAR(20);
ALTER TABLE smm ADD COLUMN smm_hsp_num INTEGER;
ALTER TABLE smm ADD COLUMN smm_pai_smk_tipo VARCHAR(5);
ALTER TABLE smm ADD COLUMN smm_pai_smk_cod VARCHAR(20);
ALTER TABLE smm ADD COLUMN smm_cml_fat_serie INTEGER;
ALTER TABLE smm ADD COLUMN smm_cml_fat_num INTEGER;
ALTER TABLE smm ADD COLUMN smm_cml_vlr DECIMAL(15,2);
ALTER TABLE smm ADD COLUMN smm_cml_qt DECIMAL(15,4);
CREATE INDEX smm_by_cml_fat ON smm (smm_cml_fat_serie, smm_cml_fat_num);

-- Orders: attendance, attendance type, lot, plan, print status.
ALTER TABLE osm ADD COLUMN osm_hsp_num INTEGER;
ALTER TABLE osm ADD COLUMN osm_atend VARCHAR(5);
ALTER TABLE osm ADD COLUMN osm_lta_cod VARCHAR(20);
ALTER TABLE osm ADD COLUMN osm_pln_cod VARCHAR(20);
ALTER TABLE osm ADD COLUMN osm_status VARCHAR(1);

-- Attendances: treatment release ("N" not released, "S" released, "F" billed).
ALTER TABLE hsp ADD COLUMN hsp_trat_lib VARCHAR(1);

-- Patients: lot and the plans of their two insurers.
ALTER TABLE pac ADD COLUMN pac_lta_cod VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_cnv VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_pln_cod VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_cnv2 VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_pln2_cod VARCHAR(20);

-- Services and providers: third-party flag and SUS links.
ALTER TABLE smk ADD COLUMN smk_terc VARCHAR(1);
ALTER TABLE smk ADD COLUMN smk_sus_aih_vinculo VARCHAR(5);
ALTER TABLE psv ADD COLUMN psv_sus_vinculo VARCHAR(5);

-- Company groups: the default one.
ALTER TABLE gcc ADD COLUMN gcc_default VARCHAR(1);
ALTER TABLE str ADD COLUMN str_emp_cod INTEGER;

-- Reasons: "N" a repetition for this reason is not billed commercially.
ALTER TABLE mot ADD COLUMN mot_ind_cml_rpe_faturar VARCHAR(1);

-- Receivable forecasts written from a pre-invoice.
ALTER TABLE pvr ADD COLUMN pvr_num INTEGER;
ALTER TABLE pvr ADD COLUMN pvr_credor VARCHAR(100);
ALTER TABLE pvr ADD COLUMN pvr_dtprev TIMESTAMP;
ALTER TABLE pvr ADD COLUMN pvr_doc VARCHAR(10);
ALTER TABLE pvr ADD COLUMN pvr_obs VARCHAR(255);
ALTER TABLE pvr ADD COLUMN pvr_valor DECIMAL(15,2);
ALTER TABLE pvr ADD COLUMN pvr_gcc_cod VARCHAR(20);
ALTER TABLE pvr ADD COLUMN pvr_cfo_cod VARCHAR(20);
ALTER TABLE pvr ADD COLUMN pvr_emp_cod INTEGER;

-- Hospital accounts ("L" released, "F" billed by the pre-invoice) with their SUS figures.
CREATE TABLE cth (
  cth_pac_reg            INTEGER NOT NULL,
  cth_hsp_num            INTEGER NOT NULL,
  cth_num                INTEGER NOT NULL,
  cth_status             VARCHAR(1),
  cth_fat_serie          INTEGER,
  cth_fat_num            INTEGER,
  cth_sus_pontos_sp_hosp DECIMAL(15,4),
  cth_sus_fator          DECIMAL(15,6),
  PRIMARY KEY (cth_pac_reg, cth_hsp_num, cth_num)
);
CREATE INDEX cth_by_fat ON cth (cth_fat_serie, cth_fat_num);

-- Authorisation of an attendance.
CREATE TABLE gih (
  gih_pac_reg INTEGER NOT NULL,
  gih_hsp_num INTEGER NOT NULL,
  gih_numero  VARCHAR(30),
  PRIMARY KEY (gih_pac_reg, gih_hsp_num)
);

-- Routing rules of an insurer's items to companies and destination providers.
CREATE TABLE orpag (
  orpag_id                  INTEGER PRIMARY KEY,
  orpag_cnv_cod             VARCHAR(20),
  orpag_psv_cod_exe         INTEGER,
  orpag_emp_cod_tipo_fatura VARCHAR(1),
  orpag_str_solic           VARCHAR(20),
  orpag_str_solic_ind_all   VARCHAR(1),
  orpag_ind_contrato_pf     VARCHAR(1),
  orpag_emp_cod             INTEGER,
  orpag_psv_cod_destino     INTEGER
);

-- Services of a service group.
CREATE TABLE ags (
  ags_gsv_cod  VARCHAR(20) NOT NULL,
  ags_smk_tipo VARCHAR(5)  NOT NULL,
  ags_smk_cod  VARCHAR(20) NOT NULL,
  PRIMARY KEY (ags_gsv_cod, ags_smk_tipo, ags_smk_cod)
);

-- Open flags of an order (a note with nfs_ind_fpc "S" bills only flagged orders).
CREATE TABLE ipc (
  ipc_id        INTEGER PRIMARY KEY,
  ipc_osm_serie INTEGER,
  ipc_osm_num   INTEGER,
  ipc_status    VARCHAR(1)
);

-- Results and reports of an order's items: patient, service, moment, item and attendance, the
-- report's series and status.
CREATE TABLE rcl (
  rcl_pac       INTEGER,
  rcl_tpcod     VARCHAR(5),
  rcl_cod       VARCHAR(20),
  rcl_dthr      TIMESTAMP,
  rcl_osm_serie INTEGER,
  rcl_osm       INTEGER,
  rcl_smm       INTEGER,
  rcl_hsp       INTEGER,
  rcl_fte_serie INTEGER,
  rcl_stat      VARCHAR(1)
);
CREATE INDEX rcl_by_osm ON rcl (rcl_osm_serie, rcl_osm, rcl_smm);

-- Collections of an order and how they are paid.
CREATE TABLE pce (
  pce_id              INTEGER PRIMARY KEY,
  pce_osm_serie       INTEGER,
  pce_osm_num         INTEGER,
  pce_forma_pagamento VARCHAR(1),
  pce_dthr_coleta     TIMESTAMP
);

-- Repetitions of an item and their reason.
CREATE TABLE rpe (
  rpe_id        INTEGER PRIMARY KEY,
  rpe_osm_serie INTEGER,
  rpe_osm_num   INTEGER,
  rpe_smm_num   INTEGER,
  rpe_mot_tipo  VARCHAR(3),
  rpe_mot_cod   VARCHAR(10)
);
CREATE INDEX rpe_by_smm ON rpe (rpe_osm_serie, rpe_osm_num, rpe_smm_num);

-- Prices of a price table.
CREATE TABLE pre (
  pre_tab_cod  VARCHAR(20) NOT NULL,
  pre_smk_tipo VARCHAR(5)  NOT NULL,
  pre_smk_cod  VARCHAR(20) NOT NULL,
  pre_vlr_p1   DECIMAL(15,2),
  PRIMARY KEY (pre_tab_cod, pre_smk_tipo, pre_smk_cod)
);
