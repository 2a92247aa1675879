// The receipts' test data: two reception payments written with plain SQL as payment creation,
// the till posting and the internal note leave them (an adult who pays for herself, paid 100 in
// cash and 50 by card for 120; a minor whose responsible pays, by two cheques and cash, with a
// discount), the order and fee rule behind them, and receipt templates of ours as wtxt rows. Used
// by the receipt tests of the templates and by the host's end-to-end test.
#pragma once

#include <string>
#include <vector>

namespace quorin::testing::receipt {

inline std::string field(const std::string& id, const std::string& placeholder = "") {
  return "<span class=\"if\" id=\"" + id + "\">" + placeholder + "</span>";
}

// The HTML receipt template (wtxt 'RECIBO', 1).
inline std::string html_template() {
  return "<p>Recibo " + field("documento", "0") + " emitido em " + field("data_emissao", "x") + "</p>" +
         "<p>Recebi de " + field("responsavel", "Fulano") + " (CPF " + field("responsavel_cpf") + ") a quantia de R$ " +
         field("valor_liquido", "0,00") + " (" + field("extenso_liquido") + ") referente a " + field("paciente") +
         ", registro " + field("paciente_registro") + ", " + field("paciente_endereco") + " - " +
         field("paciente_endereco_cidade") + ".</p>" + "<p>Espécie " + field("valor_especie") + " Cartão " +
         field("valor_cartao") + " Cheques " + field("valor_cheque") + " Troco " + field("valor_troco") + " (" +
         field("extenso_troco") + ")</p>" + "<p>Obs: " + field("obs") + " Nota " + field("fatura") + " Médico " +
         field("valor_do_medico", "0,00") + " Hospital " + field("valor_do_hospital", "0,00") + "</p>" +
         "<table><tr><td>" + field("cheque_numero") + "</td><td>" + field("cheque_banco") + "</td><td>" +
         field("cheque_valor") + "</td></tr></table>" + "<table><tr><td>" + field("os") + "</td><td>" +
         field("os_data") + "</td><td>" + field("os_unidade") + "</td><td>" + field("os_valor/d") +
         "</td></tr></table>" + "<p>" + field("data_carta") + " " + field("usuario") + " " + field("recepcao") + "</p>";
}

// The document of a receipt whose template is the detail.
inline std::string table(const std::string& detail) {
  return "<TABLE>\r\n<THEAD><TR><TD></TD></TR></THEAD>\r\n<TBODY><TR><TD>" + detail +
         "</TD></TR></TBODY>\r\n<TFOOT><TR><TD></TD></TR></TFOOT>\r\n</TABLE>\r\n";
}

// The filled template of payment 124.2 (the minor's responsible pays) on 2024-06-12, login
// caixa1: the name escaped, 20 of change in words, two cheques and one order as lists.
inline std::string minor_receipt() {
  return "<p>Recibo " + field("documento", "124.2") + " emitido em " + field("data_emissao", "11/06/2024") +
                  "</p><p>Recebi de " + field("responsavel", "Carla &lt;Mãe&gt; &amp; Filhos") + " (CPF " +
                  field("responsavel_cpf", "999.999.999-99") + ") a quantia de R$ " + field("valor_liquido", "90.00") +
                  " (" + field("extenso_liquido", "NOVENTA REAIS") + ") referente a " + field("paciente", "Bia Menor") +
                  ", registro " + field("paciente_registro", "2") + ", " + field("paciente_endereco", "Rua B") + " - " +
                  field("paciente_endereco_cidade", "Olinda") + ".</p><p>Espécie " + field("valor_especie", "60.00") +
                  " Cartão " + field("valor_cartao", "0.00") + " Cheques " + field("valor_cheque", "30.00") +
                  " Troco " + field("valor_troco", "20.00") + " (" + field("extenso_troco", "VINTE REAIS") +
                  ")</p><p>Obs: " + field("obs", "pago em 2 cheques") + " Nota " + field("fatura", "NC.C.78") +
                  " Médico " + field("valor_do_medico", "40.00") + " Hospital " + field("valor_do_hospital", "60.00") +
                  "</p><table><tr><td>000888</td><td>341</td><td>30.00</td></tr>" +
                  "<tr><td>000777</td><td>001</td><td>20.00</td></tr></table>" +
                  "<table><tr><td>1.2</td><td>11/06/2024 16:40</td><td>Laboratório</td><td>       100.00</td></tr>" +
                  "</table><p>" + field("data_carta", "Recife, 12 de Junho de 2024") + " " +
                  field("usuario", "caixa1") + " " + field("recepcao", "Recepção Central") + "</p>";
}

// Everything the two payments are made of, in insertion order.
inline std::vector<std::string> payment_rows() {
  return {
      "INSERT INTO cfg (cfg_matriz, cfg_cid) VALUES ('M', 'Recife')",
      "INSERT INTO str (str_cod, str_nome, str_status) VALUES ('REC', 'Recepção Central', 'A'), "
      "('LAB', 'Laboratório', 'A')",
      "INSERT INTO cde (cde_cod, cde_nome, cde_ufe_sigla) VALUES (2611, 'Recife', 'PE'), (3550, 'Olinda', 'PE')",
      // Ana (adult) with a city code; Bia (a minor) with a city name.
      "INSERT INTO pac (pac_reg, pac_nome, pac_numrg, pac_numcpf, pac_end, pac_comp, pac_end_num, pac_cep, pac_uf, "
      "pac_cid, pac_fone, pac_dt_nasc) VALUES "
      "(1, 'Ana Adulta', '11.111', '111.111.111-11', 'Rua A', 'apto 2', '10', '50000-000', 'PE', '2611', '3333', "
      "'1980-01-01 00:00:00'), "
      "(2, 'Bia Menor', '22.222', NULL, 'Rua B', NULL, '20', '50000-001', 'PE', 'Olinda', '4444', "
      "'2010-01-01 00:00:00')",
      "INSERT INTO pdc (pdc_pac_reg, pdc_resp_cde, pdc_resp_cpf, pdc_resp_nome, pdc_resp_fone) "
      "VALUES (2, 3550, '999.999.999-99', 'Carla <Mãe> & Filhos', '9999')",
      // Orders 1.1 (Ana) and 1.2 (Bia), their items and a fee rule giving the doctor 40%.
      "INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_cnv, osm_dthr) VALUES "
      "(1, 1, 1, 'LAB', '999', '2024-06-12 08:15:00'), (1, 2, 2, 'LAB', '999', '2024-06-11 16:40:00')",
      "INSERT INTO hon (hon_seq, hon_pc1) VALUES (7, 40)",
      "INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_qt, smm_hon_seq, smm_mte_serie, smm_mte_seq, "
      "smm_pac_reg) VALUES (1, 1, 1, 60.00, 1, 7, 124, 1, 1), (1, 1, 2, 60.00, 1, 7, 124, 1, 1), "
      "(1, 2, 1, 100.00, 1, 7, 124, 2, 2)",
      // The payments as payment creation writes them ("S": the patient pays; "N": the responsible
      // person's data), with the internal note and the till posting's marks.
      "INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_dthr, mte_dt_reg, mte_valor, mte_desconto, "
      "mte_juros, mte_pac_reg, mte_ind_pac_resp, mte_resp_nome, mte_num_cpf, mte_resp_rg, mte_resp_fone, "
      "mte_resp_ender, mte_cde_cod, mte_osm_serie, mte_osm, mte_str_recep, mte_usr_login, mte_recepcao, "
      "mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_obs) VALUES "
      "(124, 1, 'A', 'P', '2024-06-12 09:30:00', '2024-06-12 09:30:00', 120.00, 0, 0, 1, 'S', NULL, NULL, NULL, "
      "NULL, NULL, NULL, 1, 1, 'REC', 'caixa1', 'R', 'NC', 'C', 77, NULL), "
      "(124, 2, 'A', 'P', '2024-06-11 17:00:00', '2024-06-11 17:00:00', 100.00, 10.00, 0, 2, 'N', "
      "'Carla <Mãe> & Filhos', '999.999.999-99', NULL, '9999', 'Rua C, 5', 3550, 1, 2, 'REC', 'caixa2', 'R', "
      "'NC', 'C', 78, 'pago em 2 cheques')",
      // Item 1 ("W", written at creation) substituted by the items paid; the till posting
      // forwarded those to the till ("C").
      "INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_recepcao, rdi_seq_subst, "
      "rdi_vcto, rdi_dthr_reg, rdi_lib_repasse, rdi_ccr_caixa, rdi_num_banco, rdi_num_agencia, rdi_num_conta, "
      "rdi_num_cheque) VALUES "
      "(124, 1, 1, 'W', 120.00, 'S', NULL, '2024-06-12 09:30:00', '2024-06-12 09:30:00', 'S', NULL, NULL, NULL, "
      "NULL, NULL), "
      "(124, 1, 2, 'E', 100.00, 'C', 1, '2024-06-12 09:31:00', '2024-06-12 09:31:00', 'P', '1.1.1', NULL, NULL, "
      "NULL, NULL), "
      "(124, 1, 3, 'R', 50.00, 'C', 1, '2024-07-12 00:00:00', '2024-06-12 09:31:00', 'P', '1.1.1', NULL, NULL, "
      "NULL, NULL), "
      "(124, 2, 1, 'W', 100.00, 'S', NULL, '2024-06-11 17:00:00', '2024-06-11 17:00:00', 'S', NULL, NULL, NULL, "
      "NULL, NULL), "
      "(124, 2, 3, 'P', 20.00, 'C', 1, '2024-07-11 00:00:00', '2024-06-11 17:01:00', 'P', '1.1.1', '1', '0123', "
      "'555-5', '000777'), "
      "(124, 2, 2, 'C', 30.00, 'C', 1, '2024-06-11 00:00:00', '2024-06-11 17:01:00', 'P', '1.1.1', '341', '0456', "
      "'666-6', '000888'), "
      "(124, 2, 4, 'E', 60.00, 'C', 1, '2024-06-11 17:01:00', '2024-06-11 17:01:00', 'P', '1.1.1', NULL, NULL, NULL, "
      "NULL)",
  };
}

}  // namespace quorin::testing::receipt
