-- Portal services: news items, the local copy of the postal-code tables, the internal mailbox
-- with the maintenance requests a reply can touch, and the questionnaires of service orders
-- (with the orders, items and patients they read). Tables another subsystem may also declare are
-- created only when missing.

-- The installation's city and state (for postal-code searches without them).
ALTER TABLE cfg ADD COLUMN cfg_cid VARCHAR(60);
ALTER TABLE cfg ADD COLUMN cfg_uf VARCHAR(2);

-- News items; ntc_tipo 'N' marks the news list, ntc_grp_cod null means every group.
CREATE TABLE web_ntc (
  ntc_id        INTEGER PRIMARY KEY,
  ntc_titulo    VARCHAR(255),
  ntc_texto     VARCHAR(4000),
  ntc_imagem    VARCHAR(255),
  ntc_usi_login VARCHAR(30),
  ntc_tipo      VARCHAR(1),
  ntc_grp_cod   VARCHAR(20),
  ntc_dthr      TIMESTAMP,
  ntc_dt_exp    TIMESTAMP
);
CREATE INDEX web_ntc_by_exp ON web_ntc (ntc_dt_exp);

-- Postal codes: streets, districts, localities, street types and the loaded states.
CREATE TABLE cep_log (
  cep8_log     VARCHAR(8) NOT NULL,
  nome_log     VARCHAR(100),
  comple_log   VARCHAR(100),
  uf_log       VARCHAR(2),
  chvlocal_log INTEGER,
  chvbai1_log  INTEGER,
  chvtipo_log  INTEGER
);
CREATE INDEX cep_log_by_cep ON cep_log (cep8_log);
CREATE INDEX cep_log_by_nome ON cep_log (nome_log);

CREATE TABLE cep_bai (
  chave_bai   INTEGER NOT NULL,
  chvloc_bai  INTEGER NOT NULL,
  extenso_bai VARCHAR(100),
  uf_bai      VARCHAR(2),
  PRIMARY KEY (chvloc_bai, chave_bai)
);

CREATE TABLE cep_loc (
  chave_local INTEGER PRIMARY KEY,
  nome_local  VARCHAR(100),
  uf_local    VARCHAR(2)
);

CREATE TABLE cep_tit (
  chave_tipo INTEGER PRIMARY KEY,
  nome_tipo  VARCHAR(40),
  abrev_tipo VARCHAR(10),
  log_tipo   VARCHAR(1)
);

CREATE TABLE cep_ufs (
  sigla_uf VARCHAR(2) PRIMARY KEY,
  nome_uf  VARCHAR(60)
);

-- Mailbox: one row per recipient of a message (msg_id from the "MSG" counter).
CREATE TABLE msg (
  msg_id               INTEGER PRIMARY KEY,
  msg_dthr             TIMESTAMP,
  msg_remetente        VARCHAR(30),
  msg_destinatario     VARCHAR(30),
  msg_assunto          VARCHAR(255),
  msg_texto            VARCHAR(8000),
  msg_status           VARCHAR(1),
  msg_confirmar        VARCHAR(1),
  msg_entrega_ao_grupo VARCHAR(1),
  msg_tipo_especial    VARCHAR(10),
  msg_dados_especial   VARCHAR(255),
  msg_rls_cod          INTEGER,
  msg_msg_id_reply     INTEGER,
  msg_lista_destino    VARCHAR(255)
);
CREATE INDEX msg_by_destinatario ON msg (msg_destinatario);

-- Maintenance requests and their evolution entries.
CREATE TABLE IF NOT EXISTS mnt (
  mnt_serie   INTEGER NOT NULL,
  mnt_num     INTEGER NOT NULL,
  mnt_emn_cod VARCHAR(10),
  PRIMARY KEY (mnt_serie, mnt_num)
);

CREATE TABLE IF NOT EXISTS mne (
  mne_mnt_serie INTEGER NOT NULL,
  mne_mnt_num   INTEGER NOT NULL,
  mne_dthr      TIMESTAMP NOT NULL,
  mne_usr_login VARCHAR(30),
  mne_texto     VARCHAR(4000),
  mne_emn_cod   VARCHAR(10)
);
CREATE INDEX IF NOT EXISTS mne_by_mnt ON mne (mne_mnt_serie, mne_mnt_num);

-- Service orders, their items and patients (as far as the questionnaires read them).
CREATE TABLE IF NOT EXISTS pac (
  pac_reg   INTEGER PRIMARY KEY,
  pac_nome  VARCHAR(100),
  pac_sexo  VARCHAR(1)
);

-- The service orders (osm) and their items (smm) are the billing's tables (11_billing.sql).

-- Questionnaires, the exams they apply to, their questions, applications and answers.
CREATE TABLE qst (
  qst_cod          INTEGER PRIMARY KEY,
  qst_nome         VARCHAR(100),
  qst_ind_rd       VARCHAR(1),
  qst_ind_restrito VARCHAR(1),
  qst_sexo         VARCHAR(1),   -- 'M', 'F' or null for both
  qst_str_cod      VARCHAR(20)   -- the requesting sector it is for; null or '999' for every one
);

CREATE TABLE qst_smk (
  qst_smk_qst_cod  INTEGER NOT NULL,
  qst_smk_smk_cod  VARCHAR(20) NOT NULL,
  qst_smk_convenio VARCHAR(255),
  qst_smk_cnv_modo VARCHAR(1),
  PRIMARY KEY (qst_smk_qst_cod, qst_smk_smk_cod)
);

CREATE TABLE pgt (
  pgt_qst_cod   INTEGER NOT NULL,
  pgt_cod       INTEGER NOT NULL,
  pgt_texto     VARCHAR(255),
  pgt_tipo      VARCHAR(1),
  pgt_ind_obrig VARCHAR(1),
  PRIMARY KEY (pgt_qst_cod, pgt_cod)
);

-- An application; one per questionnaire, order and item (apq_smm_num 0 for the whole order),
-- so two preparations of the same order cannot both insert it.
CREATE TABLE apq (
  apq_cod              INTEGER PRIMARY KEY,
  apq_qst_cod          INTEGER,
  apq_dthr             TIMESTAMP,
  apq_questionado_nome VARCHAR(100),
  apq_questionado_n    INTEGER,
  apq_questionado_c    VARCHAR(20),
  apq_doc              VARCHAR(60),
  apq_usr_login        VARCHAR(30),
  apq_osm_serie        INTEGER,
  apq_osm_num          INTEGER,
  apq_smm_num          INTEGER,
  apq_definitivo       VARCHAR(1)
);
CREATE UNIQUE INDEX apq_one_per_order ON apq (apq_qst_cod, apq_osm_serie, apq_osm_num, IFNULL(apq_smm_num, 0));

CREATE TABLE rpa (
  rpa_qst_cod              INTEGER NOT NULL,
  rpa_apq_cod              INTEGER NOT NULL,
  rpa_pgt_cod              INTEGER NOT NULL,
  rpa_resposta             DECIMAL(15,4),
  rpa_resposta_texto       VARCHAR(255),
  rpa_resposta_texto_longo VARCHAR(8000),
  PRIMARY KEY (rpa_apq_cod, rpa_pgt_cod)
);
