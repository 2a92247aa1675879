-- The reception cash desk: the payment header and its items with the columns payment creation
-- and item linking use, the patient's payer data and responsible person, appointments, cities,
-- deposit uses, card issuers and receipt kinds, and the billing columns that item linking reads
-- and writes on items, orders, sectors and hospital accounts. Only what the cash desk uses.

-- Payment header (created in 12_billing_notes.sql with its key and note columns).
ALTER TABLE mte ADD COLUMN mte_dthr TIMESTAMP;
ALTER TABLE mte ADD COLUMN mte_dt_reg TIMESTAMP;
ALTER TABLE mte ADD COLUMN mte_valor DECIMAL(15,2);
ALTER TABLE mte ADD COLUMN mte_desconto DECIMAL(15,2);
ALTER TABLE mte ADD COLUMN mte_juros DECIMAL(15,2);
ALTER TABLE mte ADD COLUMN mte_num_cpf VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_resp_rg VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_resp_fone VARCHAR(30);
ALTER TABLE mte ADD COLUMN mte_resp_ender VARCHAR(200);
ALTER TABLE mte ADD COLUMN mte_resp_cep VARCHAR(10);
ALTER TABLE mte ADD COLUMN mte_resp_email VARCHAR(100);
ALTER TABLE mte ADD COLUMN mte_cde_cod INTEGER;
ALTER TABLE mte ADD COLUMN mte_fis_jur VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_num_cgc VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_insc_est VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_osm_serie INTEGER;
ALTER TABLE mte ADD COLUMN mte_osm INTEGER;
ALTER TABLE mte ADD COLUMN mte_hsp_num INTEGER;
ALTER TABLE mte ADD COLUMN mte_cth_num INTEGER;
ALTER TABLE mte ADD COLUMN mte_desconto_ident VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_perc_desc_ih DECIMAL(15,10);
ALTER TABLE mte ADD COLUMN mte_desconto_categ VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_tipo_desconto VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_estorno VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_recepcao VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_cpg_serie_troco INTEGER;
ALTER TABLE mte ADD COLUMN mte_cpg_num_troco INTEGER;
ALTER TABLE mte ADD COLUMN mte_outros_ccr_receita VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_outros_cfo_receita VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_rdi_mte_serie_dev INTEGER;
ALTER TABLE mte ADD COLUMN mte_rdi_mte_seq_dev INTEGER;
ALTER TABLE mte ADD COLUMN mte_rdi_seq_dev INTEGER;
ALTER TABLE mte ADD COLUMN mte_mte_serie_rec INTEGER;
ALTER TABLE mte ADD COLUMN mte_mte_seq_rec INTEGER;
ALTER TABLE mte ADD COLUMN mte_str_recep VARCHAR(20);
ALTER TABLE mte ADD COLUMN mte_usr_login VARCHAR(30);
ALTER TABLE mte ADD COLUMN mte_del_logica VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_motivo_cancela VARCHAR(255);
ALTER TABLE mte ADD COLUMN mte_usr_login_cancela VARCHAR(30);
ALTER TABLE mte ADD COLUMN mte_dthr_cancela TIMESTAMP;
ALTER TABLE mte ADD COLUMN mte_serie_recibo INTEGER;
ALTER TABLE mte ADD COLUMN mte_num_recibo INTEGER;
ALTER TABLE mte ADD COLUMN mte_ind_rec_nf VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_rps_serie VARCHAR(5);
ALTER TABLE mte ADD COLUMN mte_rps_num INTEGER;
ALTER TABLE mte ADD COLUMN mte_rec_extra_emitente VARCHAR(100);
ALTER TABLE mte ADD COLUMN mte_tca_cod VARCHAR(5);
ALTER TABLE mte ADD COLUMN mte_obs VARCHAR(255);

-- Payment items (created in 10_ledger.sql; key and value in 11_billing.sql).
ALTER TABLE rdi ADD COLUMN rdi_forma_pag VARCHAR(1);
ALTER TABLE rdi ADD COLUMN rdi_recepcao VARCHAR(1);
ALTER TABLE rdi ADD COLUMN rdi_ccr_caixa VARCHAR(20);
ALTER TABLE rdi ADD COLUMN rdi_seq_subst INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_vcto TIMESTAMP;
ALTER TABLE rdi ADD COLUMN rdi_dthr_reg TIMESTAMP;
ALTER TABLE rdi ADD COLUMN rdi_usr_login VARCHAR(30);
ALTER TABLE rdi ADD COLUMN rdi_tef_status VARCHAR(1);
ALTER TABLE rdi ADD COLUMN rdi_mns_serie INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_mns_num INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_num_banco VARCHAR(10);
ALTER TABLE rdi ADD COLUMN rdi_num_agencia VARCHAR(10);
ALTER TABLE rdi ADD COLUMN rdi_num_conta VARCHAR(20);
ALTER TABLE rdi ADD COLUMN rdi_num_cheque VARCHAR(20);
ALTER TABLE rdi ADD COLUMN rdi_num_cartao VARCHAR(30);
ALTER TABLE rdi ADD COLUMN rdi_validade_cartao VARCHAR(10);
ALTER TABLE rdi ADD COLUMN rdi_cre_cod VARCHAR(10);
ALTER TABLE rdi ADD COLUMN rdi_mcc_lote_presta INTEGER;
ALTER TABLE rdi ADD COLUMN rdi_resgate_especie VARCHAR(1);
ALTER TABLE rdi ADD COLUMN rdi_resgate_resp VARCHAR(100);
ALTER TABLE rdi ADD COLUMN rdi_obs VARCHAR(255);
CREATE UNIQUE INDEX rdi_by_mte ON rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq);

-- Uses of a deposit payment by another payment.
CREATE TABLE udp (
  udp_mte_serie     INTEGER NOT NULL,
  udp_mte_seq       INTEGER NOT NULL,
  udp_rdi_seq       INTEGER NOT NULL,
  udp_mte_serie_dep INTEGER NOT NULL,
  udp_mte_seq_dep   INTEGER NOT NULL,
  udp_valor         DECIMAL(15,2),
  PRIMARY KEY (udp_mte_serie, udp_mte_seq, udp_rdi_seq, udp_mte_serie_dep, udp_mte_seq_dep)
);

-- Receipts issued for a payment.
CREATE TABLE rcg (
  rcg_serie     INTEGER NOT NULL,
  rcg_num       INTEGER NOT NULL,
  rcg_mte_serie INTEGER,
  rcg_mte_seq   INTEGER,
  rcg_valor     DECIMAL(15,2),
  rcg_dthr      TIMESTAMP,
  PRIMARY KEY (rcg_serie, rcg_num)
);

-- Appointments: the patient of a service order.
CREATE TABLE agm (
  agm_id        INTEGER PRIMARY KEY,
  agm_pac       INTEGER,
  agm_osm_serie INTEGER,
  agm_osm_num   INTEGER
);
CREATE INDEX agm_by_osm ON agm (agm_osm_serie, agm_osm_num);

-- Patients: person kind, postal code, state, birth date, city text and contact; the responsible
-- person of a patient (pdc).
ALTER TABLE pac ADD COLUMN pac_fis_jur VARCHAR(1);
ALTER TABLE pac ADD COLUMN pac_cep VARCHAR(10);
ALTER TABLE pac ADD COLUMN pac_uf VARCHAR(2);
ALTER TABLE pac ADD COLUMN pac_dt_nasc TIMESTAMP;
ALTER TABLE pac ADD COLUMN pac_cde VARCHAR(60);
ALTER TABLE pac ADD COLUMN pac_cpf VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_email VARCHAR(100);
ALTER TABLE pac ADD COLUMN pac_fone VARCHAR(30);
CREATE TABLE pdc (
  pdc_pac_reg    INTEGER PRIMARY KEY,
  pdc_resp_cde   INTEGER,
  pdc_resp_cpf   VARCHAR(20),
  pdc_resp_nome  VARCHAR(100),
  pdc_resp_email VARCHAR(100),
  pdc_resp_fone  VARCHAR(30)
);

-- Cities.
CREATE TABLE cde (
  cde_cod       INTEGER PRIMARY KEY,
  cde_nome      VARCHAR(60),
  cde_ufe_sigla VARCHAR(2)
);

-- Card issuers and receipt kinds.
CREATE TABLE cre (
  cre_cod  VARCHAR(10) PRIMARY KEY,
  cre_nome VARCHAR(60),
  cre_ccr  VARCHAR(20)
);
CREATE TABLE tca (
  tca_cod  VARCHAR(5) PRIMARY KEY,
  tca_nome VARCHAR(60)
);

-- Hospital accounts (schema 15): the insurer the cash desk reads.
ALTER TABLE cth ADD COLUMN cth_cnv_cod VARCHAR(20);

-- What item linking reads and writes on items, orders, attendances, sectors, the configuration
-- and the pending glosas.
ALTER TABLE smm ADD COLUMN smm_ajuste_estorno DECIMAL(15,2);
ALTER TABLE smm ADD COLUMN smm_vlr_estorno DECIMAL(15,2);
ALTER TABLE smm ADD COLUMN smm_mte_serie INTEGER;
ALTER TABLE smm ADD COLUMN smm_mte_seq INTEGER;
ALTER TABLE smm ADD COLUMN smm_ind_prt VARCHAR(1);
CREATE INDEX smm_by_mte ON smm (smm_mte_serie, smm_mte_seq);
ALTER TABLE osm ADD COLUMN osm_lib_pag TIMESTAMP;
ALTER TABLE osm ADD COLUMN osm_lib_pag_dthr TIMESTAMP;
ALTER TABLE hsp ADD COLUMN hsp_cnv VARCHAR(20);
ALTER TABLE str ADD COLUMN str_categ VARCHAR(1);
ALTER TABLE cfg ADD COLUMN cfg_cnv_prt VARCHAR(20);
ALTER TABLE ext ADD COLUMN ext_mte_seq INTEGER;

-- The reception account of a reception sector (where a payment of that sector is posted).
ALTER TABLE str ADD COLUMN str_ccr_cod_recep VARCHAR(20);
