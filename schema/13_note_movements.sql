-- Note movements: the destination accounts of the movement types on the configuration row, the
-- payer of a cash-desk payment, the columns movements and per-item records carry, credits
-- identified for a movement and the inter-company settlement pairs. Only the columns billing uses.

-- Destination accounts of the note-level movement types.
ALTER TABLE cfg ADD COLUMN cfg_fin_gn_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_ir_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_is_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_pis_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_cofins_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_csll_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_de_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_co_ccr VARCHAR(20);
ALTER TABLE cfg ADD COLUMN cfg_fin_mu_ccr VARCHAR(20);

-- Cash-desk payments: the patient and the responsible person who pays.
ALTER TABLE mte ADD COLUMN mte_pac_reg INTEGER;
ALTER TABLE mte ADD COLUMN mte_resp_nome VARCHAR(100);
ALTER TABLE mte ADD COLUMN mte_ind_pac_resp VARCHAR(1);

-- Per-item records: the complement received with them.
ALTER TABLE ext ADD COLUMN ext_valor_complemento DECIMAL(15,2);

-- Credits (ledger entries of the insurers' deposit account) used by a receipt movement.
CREATE TABLE idc (
  idc_mcc_serie INTEGER NOT NULL,
  idc_mcc_lote  INTEGER NOT NULL,
  idc_mcc_seq   INTEGER NOT NULL,
  idc_mns_serie INTEGER NOT NULL,
  idc_mns_num   INTEGER NOT NULL,
  idc_valor     DECIMAL(15,2),
  PRIMARY KEY (idc_mcc_serie, idc_mcc_lote, idc_mcc_seq, idc_mns_serie, idc_mns_num)
);
CREATE INDEX idc_by_mns ON idc (idc_mns_serie, idc_mns_num);

-- Inter-company settlement: the accounts of an origin group and a paying group.
CREATE TABLE gcc_enc (
  gcc_e_cod_origem     VARCHAR(20) NOT NULL,
  gcc_e_cod_pagante    VARCHAR(20) NOT NULL,
  gcc_e_ccr_cod_origem VARCHAR(20),
  gcc_e_ccr_cod_pagante VARCHAR(20),
  PRIMARY KEY (gcc_e_cod_origem, gcc_e_cod_pagante)
);
