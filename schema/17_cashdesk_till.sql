-- The reception cash desk's till posting: the change payable to the patient (its header and its
-- one instalment) with the columns the posting writes, and the key of the payment a deposit use
-- paid. Only what the posting adds to the ledger's and cash desk's tables.

-- Payables: the change payable's header.
ALTER TABLE cpg ADD COLUMN cpg_tipo_compromisso VARCHAR(1);
ALTER TABLE cpg ADD COLUMN cpg_dt_reg TIMESTAMP;
ALTER TABLE cpg ADD COLUMN cpg_dt_contab TIMESTAMP;
ALTER TABLE cpg ADD COLUMN cpg_psv_cod INTEGER;
ALTER TABLE cpg ADD COLUMN cpg_emp_cod INTEGER;
ALTER TABLE cpg ADD COLUMN cpg_fis_jur VARCHAR(1);
ALTER TABLE cpg ADD COLUMN cpg_doc VARCHAR(20);
ALTER TABLE cpg ADD COLUMN cpg_credor VARCHAR(40);
ALTER TABLE cpg ADD COLUMN cpg_cic_rg VARCHAR(16);
ALTER TABLE cpg ADD COLUMN cpg_fone VARCHAR(14);
ALTER TABLE cpg ADD COLUMN cpg_tot_parc INTEGER;
ALTER TABLE cpg ADD COLUMN cpg_pagamento VARCHAR(4);
ALTER TABLE cpg ADD COLUMN cpg_gcc_cod VARCHAR(20);
ALTER TABLE cpg ADD COLUMN cpg_obs VARCHAR(255);
ALTER TABLE cpg ADD COLUMN cpg_adianta_perc_pg DECIMAL(15,2);
ALTER TABLE cpg ADD COLUMN cpg_export_contab VARCHAR(1);
ALTER TABLE cpg ADD COLUMN cpg_cct_cod_passivo INTEGER;

-- Payable instalments: value, payment date, fees and taxes, associated company.
ALTER TABLE ipg ADD COLUMN ipg_dt_pgto TIMESTAMP;
ALTER TABLE ipg ADD COLUMN ipg_valor DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_valor_multa DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_valor_complemento DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_iss DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_irrf DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_inss DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_valor_ad DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_imp_pis DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_imp_cofins DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_imp_cssl DECIMAL(15,2);
ALTER TABLE ipg ADD COLUMN ipg_gcc_cod_colig VARCHAR(20);

-- Deposit uses: the payment the deposit paid.
ALTER TABLE udp ADD COLUMN udp_mte_serie_quita INTEGER;
ALTER TABLE udp ADD COLUMN udp_mte_seq_quita INTEGER;
CREATE INDEX udp_by_quita ON udp (udp_mte_serie_quita, udp_mte_seq_quita);
