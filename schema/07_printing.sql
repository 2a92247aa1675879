-- Printing and PDF output: the log of PDF jobs that were tried again.

-- One row per retry of a PDF job: err_seq from the counter "ERR" (series 0), err_numero 999,
-- the retry's text, when, the application, login, computer and version of the job.
CREATE TABLE err (
  err_seq        INTEGER      NOT NULL PRIMARY KEY,
  err_numero     INTEGER      NOT NULL,
  err_mensagem   VARCHAR(255),
  err_dthr       TIMESTAMP    NOT NULL,
  err_aplic      VARCHAR(60),
  err_usr_quorin VARCHAR(30),
  err_computador VARCHAR(60),
  err_versao     VARCHAR(25)
);
