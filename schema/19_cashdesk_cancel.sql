-- The reception cash desk's payment cancellation: the columns it reads and writes that the
-- earlier files do not define (the released items' cancellation marks and discount, the derived
-- hospital account, the beneficence order; the reception sector's account and the deposit uses'
-- settling payment are in the cash desk's and till posting's files). Only what cancelling a
-- payment uses.

ALTER TABLE smm ADD COLUMN smm_obs_amostra VARCHAR(255);
ALTER TABLE smm ADD COLUMN smm_motivo_cancela VARCHAR(255);
ALTER TABLE smm ADD COLUMN smm_vlr_desconto DECIMAL(15,2);
ALTER TABLE cth ADD COLUMN cth_conta_base INTEGER;
ALTER TABLE osm ADD COLUMN osm_mte_serie_benef INTEGER;
ALTER TABLE osm ADD COLUMN osm_mte_seq_benef INTEGER;
