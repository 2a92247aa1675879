-- Component base: the settings table, the one-row configuration table and the web-call log.
-- SQLite DDL; declared types are what the database layer reads kinds from (VARCHAR text,
-- INTEGER long, DECIMAL exact number, TIMESTAMP date-time, BLOB binary).
--
-- Money and every other number with a fraction: DECIMAL(p,s) with p at most 15, never REAL,
-- FLOAT or DOUBLE. SQLite keeps such a value as an INTEGER or a REAL, which holds every decimal
-- of up to 15 significant digits exactly, and the database layer reads it back by those digits;
-- SUM, TOTAL and AVG on its connections are exact decimal aggregates of ours. (Schema tests
-- check the rule on every table.)

-- Settings by group and code; the lookup reads at most one row per pair.
CREATE TABLE ini (
  ini_ing_cod VARCHAR(20) NOT NULL,
  ini_cod     VARCHAR(20) NOT NULL,
  ini_valor   VARCHAR(2000),
  PRIMARY KEY (ini_ing_cod, ini_cod)
);

-- The single row of installation data (head office sector; later subsystems add columns).
CREATE TABLE cfg (
  cfg_matriz VARCHAR(10)
);

-- Web DataWindow server call log: one row per call, identified by instance and start.
CREATE TABLE kvt (
  kvt_instance_id INTEGER      NOT NULL,
  kvt_dthr_ini    TIMESTAMP    NOT NULL,
  kvt_status      VARCHAR(1),
  kvt_url         VARCHAR(255),
  kvt_get_args    VARCHAR(255),
  kvt_object      VARCHAR(100),
  kvt_method      VARCHAR(100),
  kvt_msg_ini     VARCHAR(2000),
  kvt_process_id  INTEGER,
  kvt_usr_login   VARCHAR(30),
  kvt_client_ip   VARCHAR(30),
  kvt_dthr_fim    TIMESTAMP,
  kvt_msg_fim     VARCHAR(2000),
  PRIMARY KEY (kvt_instance_id, kvt_dthr_ini)
);
