-- Network client: the request log of SOAP calls and the texts it keeps.

-- One row per logged text (the request sent or the answer): text, or UTF-16LE bytes for long
-- texts and where the settings ask for binary columns.
CREATE TABLE mdl_file (
  mdl_f_id      INTEGER NOT NULL PRIMARY KEY,
  mdl_f_content BLOB
);

-- One row per logged exchange. mdl_id_subs: an earlier exchange this one follows;
-- mdl_operacao: the operation's name (old TISS form of the log).
CREATE TABLE mdl (
  mdl_id           INTEGER   NOT NULL PRIMARY KEY,
  mdl_dthr         TIMESTAMP NOT NULL,
  mdl_usr_login    VARCHAR(30),
  mdl_gr_ses_id    INTEGER,
  mdl_pac_reg      INTEGER,
  mdl_osm_serie    INTEGER,
  mdl_osm_num      INTEGER,
  mdl_file_id_to   INTEGER REFERENCES mdl_file (mdl_f_id),
  mdl_file_id_from INTEGER REFERENCES mdl_file (mdl_f_id),
  mdl_id_subs      INTEGER,
  mdl_operacao     VARCHAR(255)
);
