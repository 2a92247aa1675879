// u_nv_caixa: creation, the interruption log, the insurer of a payment, the count of items
// without fee rule and the creation of a payment for a service order with its payment item
// (u_nv_caixa.h). Item linking is in u_nv_caixa_smm.cpp.
#include "cashdesk/u_nv_caixa.h"

#include <fstream>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/library_list.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "base/u_nv_debugmessage.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

QUORIN_CLASS(u_nv_caixa, platform::rt::Object) {
  using T = u_nv_caixa;
  c.property("i_breprocessar", &T::i_breprocessar);
  c.property("i_nnfsnumpleres", &T::i_nnfsnumpleres);
  c.property("i_smotivocancela", &T::i_smotivocancela);
  c.property("i_nmnsserie", &T::i_nmnsserie);
  c.property("i_nmnsnum", &T::i_nmnsnum);
  c.property("i_nsgocod", &T::i_nsgocod);
  c.property("i_dsn_receb_d", &T::i_dsn_receb_d);
  c.property("i_nmccserieestorno", &T::i_nmccserieestorno);
  c.property("i_nmccloteestorno", &T::i_nmccloteestorno);
  c.property("cancmtepelosistema", &T::cancmtepelosistema);
  c.function("uof_checa_rateio", &T::uof_checa_rateio, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_get_conta_caixa", &T::uof_get_conta_caixa, {});
  c.function("uof_get_conta_receb", &T::uof_get_conta_receb, {});
  c.function("uof_get_conta_recepcao", &T::uof_get_conta_recepcao, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_set_conta_caixa", &T::uof_set_conta_caixa, {"p_sconta"});
  c.function("uof_gerar_nfs", &T::uof_gerar_nfs, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_processar_mte", &T::uof_processar_mte, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_entrar_caixa", &T::uof_entrar_caixa, {"p_nmteserie", "p_nmteseq", "p_stipo"});
  c.function("uof_obter_dados_smm", &T::uof_obter_dados_smm, {"p_nmteserie", "p_nmteseq", "p_dsn"});
  c.function("uof_processar_rdi", &T::uof_processar_rdi, {"p_nmteserie", "p_nmteseq", "p_nrdiseq", "p_sccrcaixa"});
  c.function("uof_add_conta", &T::uof_add_conta,
             {"p_stipo", "p_npacreg", "p_nhspnum", "p_ncthnum", "p_nosmserie", "p_nosmnum"});
  c.function("uof_get_conta_cr", &T::uof_get_conta_cr, {"p_sgcccod"});
  c.function("uof_processar_smm", &T::uof_processar_smm, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_substituir_cheque", &T::uof_substituir_cheque, {"p_nmteserie", "p_nmteseq", "p_nrdiseq"});
  c.function("uof_obter_dados_smm_bk", &T::uof_obter_dados_smm_bk, {"p_nmteserie", "p_nmteseq", "p_dsn"});
  c.function("uof_gerar_mte", &T::uof_gerar_mte, {"p_osm_serie", "p_osm_num"});
  c.function("uof_gerar_rdi", &T::uof_gerar_rdi, {"p_mte_serie", "p_mte_seq"});
  c.function("uof_get_msg_erro", &T::uof_get_msg_erro, {});
  c.function("uof_excluir_mte", &T::uof_excluir_mte, {"p_nmteserie", "p_nmteseq", "p_smotivo", "p_susrlogin"});
  c.function("uof_cancelar_smm", &T::uof_cancelar_smm, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_cancelar_entrar_caixa", &T::uof_cancelar_entrar_caixa, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_cancelar_rdi", &T::uof_cancelar_rdi, {"p_nmteserie", "p_nmteseq", "p_nrdiseq"});
  c.function("uof_cancelar_mte", &T::uof_cancelar_mte, {"p_nmteserie", "p_nmteseq"});
}

namespace {

// The web application's run-time libraries the cash desk's callers live in.
constexpr const char* caixa_libraries = "kelvamo_gen.pbd,kelvamo_osm.pbd,kelvamo_webprint.pbd,kelvamo_ws.pbd";

constexpr const char* no_open_items = "A ordem de serviço não tem itens em aberto para pagamento.";

// `text` as a LIKE prefix: its own % and _ (and the escape character) match only themselves.
std::string like_prefix(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
    out += ch;
  }
  return out + "%";
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

void u_nv_caixa::constructor() {
  rt::Session& s = session();
  if (f_add_to_library_list(s, caixa_libraries) != 1)
    f_debug(s, "u_nv_caixa: bibliotecas do caixa ausentes da instalação");
}

std::string u_nv_caixa::db_message(const std::string& msg) {
  db::Transaction& t = db::sqlca(session());
  std::string text = msg;
  const std::string dbtext = f_db_error(session(), t.sqldbcode, t.sqlerrtext);
  if (!dbtext.empty()) text += "\n" + dbtext + " (" + std::to_string(t.sqldbcode) + ")";
  return text;
}

void u_nv_caixa::log_entry(const std::string& tag, std::int32_t serie, std::int32_t seq, const std::string& tail) {
  rt::Session& s = session();
  const auto path = session_drive(s).map_path(log_file);
  std::ofstream out(path, std::ios::app | std::ios::binary);
  if (!out) {
    f_debug(s, "u_nv_caixa: log de interrupção indisponível");
    return;
  }
  out << "[" << dmy(s.clock().now()) << "] " << tag << "\r\n\tmte_serie = " << serie << ", mte_seq = " << seq << tail
      << "\r\n";
}


std::int32_t u_nv_caixa::uof_checa_rateio(OptLong p_nmteserie, OptLong p_nmteseq) {
  db::Row row;
  // The linking stores "no rule" as null; older rows may hold 0.
  if (query_one(session(),
                "SELECT COUNT(*) FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? "
                "AND (smm_hon_seq IS NULL OR smm_hon_seq = 0)",
                {long_value(p_nmteserie), long_value(p_nmteseq)}, row) != Rows::one)
    return -1;
  return opt_long(row[0]).value_or(0);
}

std::string u_nv_caixa::uof_obter_conv(OptLong p_nmteserie, OptLong p_nmteseq) {
  rt::Session& s = session();
  const db::Params key{long_value(p_nmteserie), long_value(p_nmteseq)};
  db::Row row;
  if (query_one(s, "SELECT mte_tipo, mte_ind_copartic, mte_osm_serie, mte_osm, mte_pac_reg, mte_hsp_num, mte_cth_num "
                   "FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                key, row) != Rows::one)
    return "999";
  const std::string tipo = opt_str(row[0]).value_or("");
  const OptStr copartic = opt_str(row[1]);
  const db::Row mte = row;
  auto single = [&](const std::string& sql, const db::Params& params) -> OptStr {
    const Rows r = query_one(s, sql, params, row);
    if (r != Rows::one) return std::nullopt;
    return blank_to_null(opt_str(row[0]));
  };
  OptStr conv;
  if (tipo == "A") {
    if (copartic && *copartic == "P")
      conv = single("SELECT cfg_cnv_prt FROM cfg", {});
    else
      conv = single("SELECT osm_cnv FROM osm WHERE osm_serie = ? AND osm_num = ?", {mte[2], mte[3]});
  } else if (tipo == "T") {
    conv = single("SELECT hsp_cnv FROM hsp WHERE hsp_pac = ? AND hsp_num = ?", {mte[4], mte[5]});
  } else if (tipo == "I") {
    conv = single("SELECT cth_cnv_cod FROM cth WHERE cth_pac_reg = ? AND cth_hsp_num = ? AND cth_num = ?",
                  {mte[4], mte[5], mte[6]});
  } else if (tipo == "X") {
    if (i_dsn_receb_d && i_dsn_receb_d->rowcount() >= 1) {
      const rt::Value v = i_dsn_receb_d->getitem(1, "convenio");
      if (!v.is_null()) conv = blank_to_null(v.to_string());
    } else {
      conv = single("SELECT DISTINCT smm_cnv_cod FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? "
                    "AND smm_cth_num IS NOT NULL AND smm_cnv_cod IS NOT NULL",
                    key);
      if (!conv)
        conv = single("SELECT DISTINCT smm_cnv_cod FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
                      "WHERE smm_mte_serie = ? AND smm_mte_seq = ? AND smm_cth_num IS NULL AND smm_cnv_cod IS NOT NULL",
                      key);
    }
  }
  return conv.value_or("999");
}

bool u_nv_caixa::uof_gerar_rdi(OptLong p_mte_serie, OptLong p_mte_seq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{long_value(p_mte_serie), long_value(p_mte_seq)};
  db::Row row;
  const Rows r = query_one(s, "SELECT mte_valor FROM mte WHERE mte_serie = ? AND mte_seq = ?", key, row);
  if (r != Rows::one) {
    i_smsgerro = r == Rows::error ? db_message("Erro na atualização do pagamento (UDP).")
                                  : std::string("Erro na atualização do pagamento (UDP).");
    return false;
  }
  const rt::Value now = rt::Value::datetime(f_server_datetime(s));
  t.execute("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_vcto, rdi_dthr_reg, rdi_valor, "
            "rdi_lib_repasse, rdi_recepcao, rdi_usr_login, rdi_tef_status) "
            "VALUES (?, ?, 1, 'W', ?, ?, ?, 'S', 'R', ?, 'A')",
            {key[0], key[1], now, now, row[0], rt::Value::string(f_get_login(s))});
  if (t.sqlcode != 0) {
    i_smsgerro = db_message("Erro na atualização do pagamento (UDP).");
    return false;
  }
  return true;
}

bool u_nv_caixa::uof_gerar_mte(OptLong p_osm_serie, OptLong p_osm_num) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  i_smsgerro.clear();
  auto refuse = [&](std::string msg) {
    i_smsgerro = std::move(msg);
    f_debug(s, "u_nv_caixa -> uof_gerar_mte: " + i_smsgerro);
    return false;
  };
  db::Savepoint step(t, "sp_caixa_gerar_mte");
  if (!step.ok()) return refuse(db_message("Erro na geração do pagamento."));
  const db::Params order{long_value(p_osm_serie), long_value(p_osm_num)};

  // 1. Number, login, till account.
  const DateTime now = f_server_datetime(s);
  const std::int32_t serie = now.date.year - 1900;
  const std::int32_t seq = f_contador(s, "MTE", serie);
  const std::string login = f_get_login(s);
  const std::string conta_caixa = f_busca_dupla_ini(s, "CAIXA", "CONTA", "CAIXA", "CONTA", "999");

  // 2. The order's sector, when the user works there and it is a reception in use.
  db::Row row;
  Rows r = query_one(s, "SELECT osm_str FROM osm WHERE osm_serie = ? AND osm_num = ?", order, row);
  if (r == Rows::error) return refuse(db_message("Erro na geração do pagamento."));
  if (r == Rows::none) return refuse("Ordem de serviço não encontrada.");
  OptStr setor = blank_to_null(opt_str(row[0]));
  if (setor) {
    r = query_one(s, "SELECT COUNT(*) FROM stu JOIN str ON str_cod = stu_str_cod WHERE stu_str_cod = ? "
                     "AND stu_usr_login = ? AND str_categ = 'R' AND str_status = 'A'",
                  {rt::Value::string(*setor), rt::Value::string(login)}, row);
    if (r == Rows::error) return refuse(db_message("Erro na geração do pagamento."));
    if (opt_long(row[0]).value_or(0) == 0) setor.reset();
  }

  // 3. The patient of the order's appointment, the default city.
  r = query_one(s, "SELECT agm_pac FROM agm WHERE agm_osm_serie = ? AND agm_osm_num = ? AND agm_pac IS NOT NULL",
                order, row);
  if (r == Rows::error) return refuse(db_message("Erro na geração do pagamento."));
  if (r == Rows::none) return refuse("A ordem de serviço não tem paciente.");
  const rt::Value agm_pac = row[0];
  r = query_one(s, "SELECT cfg_cid FROM cfg", {}, row);
  if (r == Rows::error) return refuse(db_message("Erro na geração do pagamento."));
  const OptStr cidade_padrao = r == Rows::none ? OptStr() : blank_to_null(opt_str(row[0]));

  // 4. The payer data.
  auto ds = s.create_as<nv_datastore>("nv_datastore");
  if (ds->set_dataobject("d_mtepac") != 1) return refuse("Erro na geração do pagamento.\nd_mtepac");
  ds->settransobject(t);
  const std::int32_t rows = ds->retrieve({agm_pac});
  if (rows < 0) return refuse(db_message("Erro na geração do pagamento."));
  if (rows == 0) return refuse("A ordem de serviço não tem paciente.");
  auto item = [&](const char* col) { return ds->getitem(1, col); };
  auto text = [&](const char* col) -> OptStr {
    const rt::Value v = item(col);
    return v.is_null() ? OptStr() : OptStr(v.to_string());
  };
  const rt::Value pac = item("pac_pac_reg");
  const rt::Value nasc = item("pac_datanascimento");

  // 5. Age by the calendar: an adult pays ("S"), a minor's (or unknown age's) responsible does.
  const std::optional<std::int32_t> idade =
      f_idade(s, nasc.is_null() ? std::optional<DateTime>() : std::optional<DateTime>(nasc.as_datetime()));
  const bool adulto = idade && *idade >= 18;

  // 6. The payer's city.
  rt::Value cidade = rt::Value::null(rt::Kind::Long);
  if (adulto) {
    OptStr cid = blank_to_null(text("pac_paccodcde"));
    if (cid) cid = rt::trim(*cid);
    if (!cid || cid->empty()) cid = cidade_padrao;
    if (cid && all_digits(*cid)) {
      if (auto code = parse_long(*cid)) cidade = rt::Value::long_(*code);
    } else if (cid && !cid->empty()) {
      r = query_one(s, "SELECT cde_cod FROM cde WHERE cde_nome LIKE ? ESCAPE '\\' AND cde_ufe_sigla = ? "
                       "ORDER BY cde_cod",
                    {rt::Value::string(like_prefix(*cid)), item("pac_pacuf")}, row);
      if (r == Rows::error) return refuse(db_message("Erro na geração do pagamento."));
      if (r != Rows::none) cidade = row[0];
    }
  } else {
    cidade = item("pdc_respcodcde");
  }

  // 7. The payer's contact.
  const rt::Value cpf = item(adulto ? "pac_paccpf" : "pdc_respcpf");
  const rt::Value nome = item(adulto ? "pac_pacnome" : "pdc_respnome");
  const rt::Value email = item(adulto ? "pac_pacemail" : "pdc_respemail");
  const rt::Value fone = item(adulto ? "pac_pactelefone" : "pdc_resptelefone");

  // 8. The payment.
  const rt::Value when = rt::Value::datetime(now);
  t.execute("INSERT INTO mte (mte_serie, mte_seq, mte_pac_reg, mte_tipo, mte_dthr, mte_dt_reg, mte_valor, mte_desconto, "
            "mte_juros, mte_usr_login, mte_ind_rec_nf, mte_ind_pac_resp, mte_del_logica, mte_status, "
            "mte_desconto_ident, mte_str_recep, mte_fis_jur, mte_perc_desc_ih, mte_estorno, mte_tipo_desconto, "
            "mte_cde_cod, mte_num_cpf, mte_resp_fone, mte_resp_email, mte_resp_nome, mte_resp_cep, mte_osm_serie, "
            "mte_osm, mte_recepcao) VALUES (?, ?, ?, 'A', ?, ?, 0, 0, 0, ?, 'N', ?, 'N', 'A', 'N', ?, ?, 0, 'N', 'N', "
            "?, ?, ?, ?, ?, ?, ?, ?, 'R')",
            {rt::Value::long_(serie), rt::Value::long_(seq), pac, when, when, rt::Value::string(login),
             rt::Value::string(adulto ? "S" : "N"), str_value(setor, true), item("pac_pacfisicajuridica"), cidade, cpf,
             fone, email, nome, item("pac_paccep"), order[0], order[1]});
  if (t.sqlcode != 0) return refuse(db_message("Erro na geração do pagamento."));

  // 9 to 13. The chain; each step runs only after the one before it succeeded.
  auto failed = [&](const char* tag, const std::string& msg) {
    log_entry(std::string("u_nv_caixa.uof_gerar_mte:") + tag, serie, seq, ", Erro: " + msg);
    return refuse(msg);
  };
  // A step that fails with a run-time error (a database failure inside billing or the item's
  // movement) fails like one that answers its message: logged, refused, the payment undone.
  auto run = [](auto&& step) -> std::string {
    try {
      return step();
    } catch (const rt::RuntimeError& e) {
      return e.what();
    }
  };
  std::string msg = run([&] { return uof_processar_smm(serie, seq); });
  if (!msg.empty()) return failed("129", msg);
  // An order whose items another payment already took (another session's, or an earlier one)
  // gets no empty payment.
  r = query_one(s, "SELECT COUNT(*) FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ?",
                {rt::Value::long_(serie), rt::Value::long_(seq)}, row);
  if (r != Rows::one) return failed("129", db_message("Erro na geração do pagamento."));
  if (opt_long(row[0]).value_or(0) == 0) return failed("129", no_open_items);
  msg = run([&] { return uof_processar_mte(serie, seq); });
  if (!msg.empty()) return failed("151", msg);
  msg = run([&] { return uof_entrar_caixa(serie, seq, std::string("R")); });
  if (!msg.empty()) return failed("170", msg);
  if (!uof_gerar_rdi(serie, seq)) return false;
  msg = run([&] { return uof_processar_rdi(serie, seq, 1, conta_caixa); });
  if (!msg.empty()) return failed("198", msg);
  step.release();
  if (t.sqlcode != 0) return refuse(db_message("Erro na geração do pagamento."));
  return true;
}

}  // namespace quorin
