-- The cash desk's receipts: the patient's document, address and city columns the receipt prints,
-- the receipt kind's description and the responsible person's other document. Only what the
-- receipt builders read; the payment and its items are in 12_billing_notes.sql and 16_cashdesk.sql.

ALTER TABLE pac ADD COLUMN pac_numrg VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_numcpf VARCHAR(20);
ALTER TABLE pac ADD COLUMN pac_end VARCHAR(200);
ALTER TABLE pac ADD COLUMN pac_comp VARCHAR(60);
ALTER TABLE pac ADD COLUMN pac_end_num VARCHAR(10);
ALTER TABLE pac ADD COLUMN pac_cid VARCHAR(60);

ALTER TABLE tca ADD COLUMN tca_descr VARCHAR(60);

ALTER TABLE pdc ADD COLUMN pdc_outro_doc_num VARCHAR(30);
ALTER TABLE pdc ADD COLUMN pdc_nacionalidade VARCHAR(30);

-- The executing provider printed on the rich-text receipt.
ALTER TABLE psv ADD COLUMN psv_nome VARCHAR(100);
ALTER TABLE psv ADD COLUMN psv_crm VARCHAR(20);
ALTER TABLE psv ADD COLUMN psv_cpf VARCHAR(20);
