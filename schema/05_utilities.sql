-- General utilities: named counters and the event log.

-- One row per counter label and series; cnt_num is the last number handed out.
CREATE TABLE cnt (
  cnt_tipo  VARCHAR(3) NOT NULL,
  cnt_serie INTEGER    NOT NULL DEFAULT 0,
  cnt_num   INTEGER,
  PRIMARY KEY (cnt_tipo, cnt_serie)
);

-- Event log: at most one event per user and date-time.
CREATE TABLE evt (
  evt_dthr          TIMESTAMP NOT NULL,
  evt_usr_login     VARCHAR(30),
  evt_processo      VARCHAR(2000),
  evt_registro      VARCHAR(255),
  evt_obs           VARCHAR(255),
  evt_pacdel_origem INTEGER,
  evt_aud_serie     INTEGER,
  evt_aud_num       INTEGER,
  evt_gr_ses_id     INTEGER,
  evt_utc           VARCHAR(6),
  UNIQUE (evt_usr_login, evt_dthr)
);
