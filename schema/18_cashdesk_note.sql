-- The internal note of a cash-desk payment and the receipt movements of its items: the note's
-- tax percentages written as 0 at creation and the movement's registration moment.
ALTER TABLE nfs ADD COLUMN nfs_perc_cofins DECIMAL(15,4);
ALTER TABLE nfs ADD COLUMN nfs_perc_cssl DECIMAL(15,4);
ALTER TABLE nfs ADD COLUMN nfs_perc_pis DECIMAL(15,4);
ALTER TABLE mns ADD COLUMN mns_dt_reg TIMESTAMP;
