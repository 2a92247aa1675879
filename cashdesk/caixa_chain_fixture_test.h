// The rows a whole payment of the reception cash desk needs, shared by the tests that run the
// full chain of uof_gerar_mte (linking, internal note, till posting, item processing) and its
// cancellation: an adult patient, an order of insurer 001 (company 1) with two billed items of
// 60 and 40 under one fee rule, the reception sector REC of user ANA with its reception account,
// the direct-receipt account, till account "999", the items' class and the
// billing and ledger settings (receipt and reversal classes).
// Not a fixture of any single step (each step's own test has its own).
#pragma once

#include <initializer_list>

namespace quorin::testing {

inline constexpr std::initializer_list<const char*> caixa_chain_rows = {
    "INSERT INTO cfg (cfg_matriz, cfg_cid, cfg_cc_arred) VALUES ('M', '4300', 'ARRED')",
    "INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (1, 'Hospital Central')",
    "INSERT INTO cnv (cnv_cod, cnv_nome, cnv_emp_cod) VALUES ('001', 'Convenio A', 1)",
    "INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod, psv_apel, psv_cc) VALUES (10, 'C', 0, 0, "
    "'Dr. Ana', 'MED10')",
    "INSERT INTO hon (hon_seq, hon_pc1, hon_cc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, "
    "hon_ih_origem) VALUES (1, 100, '99999', 0, 0, 0, '0', 'A')",
    "INSERT INTO ctf (ctf_cod, ctf_cfo_cod) VALUES ('RX', '3.10')",
    "INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('P', 'RX1', 'RX')",
    "INSERT INTO cfo (cfo_cod) VALUES ('CREC'), ('CEST')",
    "INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('FATURE', 'CFO_REC_C', '3.01'), "
    "('TESOUR', 'CFO_RECEB', 'CREC'), ('TESOUR', 'CFO_ESTORN', 'CEST')",
    "INSERT INTO str (str_cod, str_nome, str_categ, str_status, str_ccr_cod_recep) VALUES ('REC', 'Recepção', "
    "'R', 'A', 'CXREC')",
    "INSERT INTO stu (stu_str_cod, stu_usr_login) VALUES ('REC', 'ANA')",
    "INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'REC')",
    "INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (1, 'R')",
    // The direct-receipt account REC, the sector's reception account CXREC, till account 999,
    // the provider's MED10 and the rounding account.
    "INSERT INTO ccr (ccr_cod, ccr_tit, ccr_tipo, ccr_tcc_cod, ccr_nat, ccr_dini, ccr_sini, ccr_rec, ccr_sld, "
    "ccr_gcc_cod, ccr_fluxo_caixa, ccr_cfo_cod) VALUES "
    "('REC', 'Recebimento direto', 8, 1, 'C', '2024-01-01 00:00:00', 0, 0, 0, 'G1', 'F', 'CREC'), "
    "('CXREC', 'Recepção', 1, NULL, 'D', '2024-01-01 00:00:00', 0, 0, 0, 'G1', 'F', NULL), "
    "('999', 'Caixa geral', 1, NULL, 'D', '2024-01-01 00:00:00', 0, 0, 0, 'G1', 'F', NULL), "
    "('MED10', 'Dr. Ana', 0, NULL, 'C', '2024-01-01 00:00:00', 0, 0, 0, 'G1', 'F', NULL), "
    "('ARRED', 'Arredondamento', 0, NULL, 'C', '2024-01-01 00:00:00', 0, 0, 0, 'G1', 'F', NULL)",
    "INSERT INTO cde (cde_cod, cde_nome, cde_ufe_sigla) VALUES (3550, 'Sao Paulo', 'SP')",
    "INSERT INTO pac (pac_reg, pac_nome, pac_fis_jur, pac_cep, pac_uf, pac_dt_nasc, pac_cde, pac_cpf, pac_email, "
    "pac_fone) VALUES (1, 'Ana Adulta', 'F', '01000-000', 'SP', '1980-01-01 00:00:00', '3550', '111', 'ana@x', "
    "'1111')",
    "INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_cnv, osm_dthr, osm_mreq, osm_status) VALUES (1, 1, "
    "1, 'REC', '001', '2024-05-20 08:00:00', 10, 'I')",
    "INSERT INTO agm (agm_pac, agm_osm_serie, agm_osm_num) VALUES (1, 1, 1)",
    "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, smm_qt, "
    "smm_sfat, smm_exec, smm_pac_reg) VALUES (1, 1, 1, 10, 'P', 'RX1', 'REC', 60, 1, 'A', 'R', 1), "
    "(1, 1, 2, 10, 'P', 'RX1', 'REC', 40, 1, 'A', 'R', 1)",
};

}  // namespace quorin::testing
