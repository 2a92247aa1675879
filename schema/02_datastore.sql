-- DataStore layer: stored DataWindow objects, data rules, functions bound to objects, audited
-- programs and their audit rows, reasons, and the slow-retrieval log.

-- Versions of DataWindow sources; the highest qualifying id of an object is used.
CREATE TABLE dwo (
  dwo_id               INTEGER PRIMARY KEY,
  dwo_dataobject       VARCHAR(80) NOT NULL,
  dwo_tipo             VARCHAR(1),
  dwo_release          VARCHAR(20),
  dwo_status           VARCHAR(1),
  dwo_usr_login_status VARCHAR(30),
  dwo_usr_login_teste  VARCHAR(30),
  dwo_syntax           TEXT
);
CREATE INDEX dwo_by_dataobject ON dwo (dwo_dataobject, dwo_id);

-- Data rules attached to a rule name ("web_" + DataWindow object name for web rules).
CREATE TABLE dce (
  dce_id        INTEGER PRIMARY KEY,
  dce_nome      VARCHAR(80) NOT NULL,
  dce_funcao    VARCHAR(10),
  dce_parametro VARCHAR(80),   -- the rule parameter (column or outcome class) the rule lists show
  dce_query     TEXT,
  dce_tipo      VARCHAR(1),
  dce_formato   VARCHAR(40),
  dce_fnc_cod   VARCHAR(20)
);
CREATE INDEX dce_by_nome ON dce (dce_nome);

-- Functions: access control codes, blocking, and the DataWindow object a function protects.
CREATE TABLE fnc (
  fnc_cod        VARCHAR(20) PRIMARY KEY,
  fnc_descr      VARCHAR(255),
  fnc_bloq       VARCHAR(1),
  fnc_dataobject VARCHAR(80),
  fnc_ind_web    VARCHAR(1),
  fnc_dw_campos  VARCHAR(2000),
  fnc_dw_tipo    VARCHAR(1)
);
CREATE INDEX fnc_by_dataobject ON fnc (fnc_dataobject);

-- Audited programs and their switches ('S' = on).
CREATE TABLE pad (
  pad_num        INTEGER PRIMARY KEY,
  pad_nome       VARCHAR(80),
  pad_audit_incl VARCHAR(1),
  pad_audit_alt  VARCHAR(1),
  pad_audit_excl VARCHAR(1),
  pad_usr_login  VARCHAR(30),
  pad_dthr       TIMESTAMP
);

-- Audit records, numbered per series by the "AUD" counter.
CREATE TABLE aud (
  aud_serie     INTEGER NOT NULL,
  aud_num       INTEGER NOT NULL,
  aud_pad_num   INTEGER,
  aud_usr_login VARCHAR(30),
  aud_dthr      TIMESTAMP,
  aud_tipo      VARCHAR(10),
  aud_sqlsyntax TEXT,
  aud_dwsyntax  TEXT,
  aud_dados     TEXT,
  aud_modulo    VARCHAR(10),
  aud_versao    VARCHAR(30),
  aud_chave     VARCHAR(255),
  PRIMARY KEY (aud_serie, aud_num)
);

-- Reasons by kind ('MAS' for audit justifications).
CREATE TABLE mot (
  mot_tipo  VARCHAR(3)  NOT NULL,
  mot_cod   VARCHAR(10) NOT NULL,
  mot_descr VARCHAR(255),
  PRIMARY KEY (mot_tipo, mot_cod)
);

-- Retrievals slower than the limit; the whole statement goes to the binary column.
CREATE TABLE rls_emissao (
  rls_e_usr_login  VARCHAR(30),
  rls_e_eqp_nome   VARCHAR(255),
  rls_e_apl_nome   VARCHAR(80),
  rls_e_versao     VARCHAR(30),
  rls_e_query      VARCHAR(2000),
  rls_e_dthr_ini   TIMESTAMP,
  rls_e_dthr_fim   TIMESTAMP,
  rls_e_rls_titulo VARCHAR(255),
  rls_e_tempo_segs INTEGER,
  rls_e_rls_cod    VARCHAR(20),
  rls_e_gr_ses_id  INTEGER,
  rls_e_query_full BLOB
);
CREATE INDEX rls_emissao_by_login ON rls_emissao (rls_e_usr_login, rls_e_dthr_ini);
