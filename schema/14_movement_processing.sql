-- Movement processing and cancellation: the columns a movement carries (destination account,
-- parent, fiscal note, tax and complement, public-health guide, processing time), what per-item
-- records and settlement items receive, glosa periods of payouts, the billing kind and origin of
-- a note, the cash lot of a payment, and the financial classes and glosa reasons read. Only the
-- columns movement processing uses.

ALTER TABLE mns ADD COLUMN mns_ccr_cod VARCHAR(20);
ALTER TABLE mns ADD COLUMN mns_mns_serie INTEGER;
ALTER TABLE mns ADD COLUMN mns_mns_num INTEGER;
ALTER TABLE mns ADD COLUMN mns_nfl_num INTEGER;
ALTER TABLE mns ADD COLUMN mns_ind_imposto_abater VARCHAR(1);
ALTER TABLE mns ADD COLUMN mns_vlr_complemento DECIMAL(15,2);
ALTER TABLE mns ADD COLUMN mns_ind_guia_sus VARCHAR(1);
ALTER TABLE mns ADD COLUMN mns_vlr_glosa DECIMAL(15,2);
ALTER TABLE mns ADD COLUMN mns_dt_proc TIMESTAMP;
CREATE INDEX IF NOT EXISTS mns_by_parent ON mns (mns_mns_serie, mns_mns_num);
CREATE INDEX IF NOT EXISTS mns_by_nfs ON mns (mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero);

-- Per-item records: glosa reason, taxes, the accepted glosa and the cash payment of a glosa.
ALTER TABLE ext ADD COLUMN ext_mog_cod INTEGER;
ALTER TABLE ext ADD COLUMN ext_valor_imposto DECIMAL(15,4);
ALTER TABLE ext ADD COLUMN ext_valor_imp_sem_abater DECIMAL(15,4);
ALTER TABLE ext ADD COLUMN ext_sgo_cod VARCHAR(10);
ALTER TABLE ext ADD COLUMN ext_glosa_acatada DECIMAL(15,2);
ALTER TABLE ext ADD COLUMN ext_mte_serie INTEGER;
CREATE INDEX IF NOT EXISTS ext_by_mns ON ext (ext_mns_serie, ext_mns_num);

-- Settlement items: the receipt and glosa movements that settled them, and their amounts.
ALTER TABLE ibx ADD COLUMN ibx_mns_serie INTEGER;
ALTER TABLE ibx ADD COLUMN ibx_mns_num INTEGER;
ALTER TABLE ibx ADD COLUMN ibx_mns_serie_glosa INTEGER;
ALTER TABLE ibx ADD COLUMN ibx_mns_num_glosa INTEGER;
ALTER TABLE ibx ADD COLUMN ibx_valor_receb DECIMAL(15,2);
ALTER TABLE ibx ADD COLUMN ibx_valor_total DECIMAL(15,2);
ALTER TABLE ibx ADD COLUMN ibx_valor_perda DECIMAL(15,2);
ALTER TABLE ibx ADD COLUMN ibx_valor_transf_partic DECIMAL(15,2);
ALTER TABLE ibx ADD COLUMN ibx_status VARCHAR(1);

-- Payouts: the glosa period (start inclusive, end exclusive).
ALTER TABLE rep ADD COLUMN rep_dt_rhn_ini TIMESTAMP;
ALTER TABLE rep ADD COLUMN rep_dt_rhn_fim TIMESTAMP;

-- Notes: billing kind ("M": bank side per provider) and the originating note of an "NR" note.
ALTER TABLE nfs ADD COLUMN nfs_ind_tipo_fatura VARCHAR(1);
ALTER TABLE nfs ADD COLUMN nfs_ns_tipo VARCHAR(5);
ALTER TABLE nfs ADD COLUMN nfs_ns_serie VARCHAR(5);
ALTER TABLE nfs ADD COLUMN nfs_ns_numero INTEGER;

-- Cash-desk payments: payment type and the cash lot that took the money.
ALTER TABLE mte ADD COLUMN mte_tipo VARCHAR(1);
ALTER TABLE mte ADD COLUMN mte_mcc_serie_caixa INTEGER;
ALTER TABLE mte ADD COLUMN mte_mcc_lote_caixa INTEGER;

-- Glosa items: their kind ("E": glosa of an item billed again).
ALTER TABLE glf ADD COLUMN glf_tipo VARCHAR(1);

-- Financial classes and glosa reasons with their class.
CREATE TABLE IF NOT EXISTS cfo (
  cfo_cod  VARCHAR(20) PRIMARY KEY,
  cfo_desc VARCHAR(100)
);
CREATE TABLE IF NOT EXISTS sgo (
  sgo_cod     VARCHAR(10) PRIMARY KEY,
  sgo_cfo_cod VARCHAR(20)
);
