-- Users, sessions and access control: users, groups and their rights, per-user rights,
-- sectors and companies, web sessions and the users registered on a web server.

CREATE TABLE usr (
  usr_login            VARCHAR(30) PRIMARY KEY,
  usr_cod              VARCHAR(20),
  usr_grp              VARCHAR(20),
  usr_nome             VARCHAR(100),
  usr_nivel            VARCHAR(10),   -- against acs_nivel: as numbers when both are, else as text
  usr_status           VARCHAR(1),
  usr_senha            VARCHAR(255),
  usr_senha_hash       VARCHAR(255),
  usr_ultima_senha     VARCHAR(255),
  usr_login_fail_count INTEGER,
  usr_dt_alter_senha   TIMESTAMP,
  usr_ind_senha_expira VARCHAR(1),
  usr_ind_valid        VARCHAR(1),
  usr_dthr_valid       TIMESTAMP,
  usr_primeiro_login   VARCHAR(1),
  usr_str_cod          VARCHAR(20),
  usr_cpf              VARCHAR(14),
  usr_ccr_cod_recep    VARCHAR(20)
);

CREATE TABLE grp (
  grp_cod        VARCHAR(20) PRIMARY KEY,
  grp_del_logica VARCHAR(1)
);

-- Right of a group on a function, with the minimum level (a number, or text compared as text).
CREATE TABLE acs (
  acs_fnc_cod VARCHAR(20) NOT NULL,
  acs_grp_cod VARCHAR(20) NOT NULL,
  acs_nivel   VARCHAR(10),
  PRIMARY KEY (acs_fnc_cod, acs_grp_cod)
);

-- Per-user decision on a function: 'S' grant, 'N' denial.
CREATE TABLE uaf (
  uaf_usr_login  VARCHAR(30) NOT NULL,
  uaf_fnc_cod    VARCHAR(20) NOT NULL,
  uaf_ind_acesso VARCHAR(1),
  PRIMARY KEY (uaf_usr_login, uaf_fnc_cod)
);
CREATE INDEX uaf_by_fnc ON uaf (uaf_fnc_cod);

-- Sector tree.
CREATE TABLE str (
  str_cod     VARCHAR(20) PRIMARY KEY,
  str_str_cod VARCHAR(20),
  str_nome    VARCHAR(100),
  str_status  VARCHAR(1)
);

-- Further sectors a user works in.
CREATE TABLE stu (
  stu_str_cod   VARCHAR(20) NOT NULL,
  stu_usr_login VARCHAR(30) NOT NULL,
  PRIMARY KEY (stu_str_cod, stu_usr_login)
);

-- Companies of the group, each attached to a sector.
CREATE TABLE gcc (
  gcc_cod       VARCHAR(20) PRIMARY KEY,
  gcc_cod_grupo VARCHAR(20),
  gcc_str_cod   VARCHAR(20)
);
CREATE INDEX gcc_by_str ON gcc (gcc_str_cod);

-- Web sessions, numbered by the "SES" counter.
CREATE TABLE gr_ses (
  gr_ses_id          INTEGER PRIMARY KEY,
  gr_ses_eqp_nome    VARCHAR(255),
  gr_ses_apl_cod     VARCHAR(20),
  gr_ses_versao      VARCHAR(30),
  gr_ses_pid         INTEGER,
  gr_usr_login       VARCHAR(30),
  gr_ses_dthr_ini    TIMESTAMP,
  gr_ses_dthr_pulso  TIMESTAMP,
  gr_ses_status      VARCHAR(1),
  gr_ses_server_name VARCHAR(255),
  gr_ses_remote_addr VARCHAR(15),
  gr_ses_browser     VARCHAR(255),
  gr_ses_dthr_fim    TIMESTAMP,
  gr_ses_kill_obs    VARCHAR(255),
  gr_ses_kill_dthr   TIMESTAMP,
  gr_ses_msg_usr     VARCHAR(100)
);
CREATE INDEX gr_ses_by_login ON gr_ses (gr_usr_login, gr_ses_status);

-- Users registered on a web server (written outside the system).
CREATE TABLE gr_wse (
  gr_wse_server_addr VARCHAR(255) NOT NULL,
  gr_wse_usr_login   VARCHAR(30)  NOT NULL
);
CREATE INDEX gr_wse_by_server ON gr_wse (gr_wse_server_addr, gr_wse_usr_login);
