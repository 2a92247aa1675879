// The text store and the header-band service class. See ucom_txt.h.
#include "templates/ucom_txt.h"

#include "base/db_error.h"
#include "cashdesk/u_nv_caixa.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "templates/ucom_wtexto.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;

using T = ucom_txt;

QUORIN_CLASS(ucom_txt, uo_webgen) {
  c.function("uof_set_txt", &T::uof_set_txt, {"p_stxtnome", "p_ntxtparag"});
  c.function("uof_get_texto", &T::uof_get_texto, {});
  c.function("uof_set_texto", &T::uof_set_texto, {"p_stexto"});
  c.function("uof_get_html", &T::uof_get_html, {"p_nmteserie", "p_nmteseq", "p_nrdiseq", "p_nvalor"});
}

namespace {

// The cash desk's run-time library, where the selection's object lives.
constexpr const char* caixa_library = "kelvamo_caixa.pbd";
constexpr const char* not_set = "CAB não definido.";

// A text stored as binary: UTF-16 little-endian as the blob write stores it (a text whose first
// character is ASCII has 0 as its second byte), else the bytes as they are.
std::string text_of_blob(const rt::Blob& b) {
  if (b.size() < 2 || b.size() % 2 != 0 || b[1] != 0) return std::string(b.begin(), b.end());
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    std::uint32_t unit = b[i] | (static_cast<std::uint32_t>(b[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < b.size()) {
      const std::uint32_t low = b[i + 2] | (static_cast<std::uint32_t>(b[i + 3]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        rt::utf8_append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    rt::utf8_append(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

rt::Value text_value(const rt::Value& v) { return v.is_null() ? rt::Value::null(rt::Kind::String) : v; }

// The DataStore layer's answer through the service-class interface.
class txt_services : public datastore_services {
 public:
  explicit txt_services(std::shared_ptr<ucom_txt> txt) : txt_(std::move(txt)) {}
  long updatestart(nv_datastore& ds) override { return txt_->updatestart(ds); }
  void updateend(nv_datastore& ds, long inserted, long updated, long deleted) override {
    txt_->updateend(static_cast<std::int32_t>(inserted), static_cast<std::int32_t>(updated),
                    static_cast<std::int32_t>(deleted), ds);
  }

 private:
  std::shared_ptr<ucom_txt> txt_;
};

}  // namespace

std::shared_ptr<datastore_services> ucom_txt::service_for(std::shared_ptr<ucom_txt> txt) {
  return std::make_shared<txt_services>(std::move(txt));
}

bool ucom_txt::uof_set_txt(const std::string& p_stxtnome, std::int32_t p_ntxtparag) {
  ds_txt = session().create_as<nv_datastore>("nv_datastore");
  ds_txt->setdwobject(caixa_library, "d_txt02tab");
  ds_txt->settransobject(db::sqlca(session()));
  const std::int32_t rows = ds_txt->retrieve({p_stxtnome, static_cast<long>(p_ntxtparag)});
  if (rows == 1 && ds_txt->rowcount() == 1) {
    i_stxtnome = p_stxtnome;
    i_ntxtparag = p_ntxtparag;
    i_bisset = true;
    return true;
  }
  const std::string error = ds_txt->getlasterrorstring();
  if (!rt::trim(error).empty())
    uof_add_msg_erro_out(error + "<BR>" + ds_txt->engine().get_sql_preview());
  i_bisset = false;
  ds_txt.reset();
  return false;
}

std::optional<std::string> ucom_txt::uof_get_texto() {
  if (!i_bisset) {
    i_smensagem = not_set;
    return std::nullopt;
  }
  auto& sqlca = db::sqlca(session());
  const db::Params key = {rt::Value::string(i_stxtnome), rt::Value::long_(i_ntxtparag)};
  std::optional<std::string> text;
  if (f_usar_blob(session(), "S", 0)) {
    rt::Blob blob;
    sqlca.selectblob("SELECT wtxt_texto FROM wtxt WHERE wtxt_nome = ? AND wtxt_parag = ?", key, blob);
    if (sqlca.sqlcode == 0) text = text_of_blob(blob);
  } else {
    db::Row row;
    sqlca.select_into("SELECT wtxt_texto FROM wtxt WHERE wtxt_nome = ? AND wtxt_parag = ?", key, row);
    if (sqlca.sqlcode == 0) text = row.empty() || row[0].is_null() ? std::string() : row[0].to_string();
  }
  if (sqlca.sqlcode < 0) {
    uof_erro_sql("Erro lendo WTXT.");
    return std::nullopt;
  }
  if (!text) {
    // The selected row went away since the selection: an empty text would read as a stored one.
    i_smensagem = "Texto " + i_stxtnome + " (" + std::to_string(i_ntxtparag) + ") não encontrado.";
    uof_add_msg_erro_out(i_smensagem);
    return std::nullopt;
  }
  return text;
}

std::int32_t ucom_txt::uof_set_texto(const std::optional<std::string>& p_stexto) {
  if (!i_bisset) {
    i_smensagem = not_set;
    return -1;
  }
  auto& sqlca = db::sqlca(session());
  const std::string text = p_stexto.value_or("");
  const db::Params key = {rt::Value::string(i_stxtnome), rt::Value::long_(i_ntxtparag)};
  const auto length = static_cast<std::int64_t>(rt::len(text));
  if (f_usar_blob(session(), "U", length)) {
    sqlca.updateblob("UPDATE wtxt SET wtxt_texto = ? WHERE wtxt_nome = ? AND wtxt_parag = ?",
                     f_convert_blob(session(), text), key);
  } else {
    sqlca.execute("UPDATE wtxt SET wtxt_texto = ? WHERE wtxt_nome = ? AND wtxt_parag = ?",
                  {rt::Value::string(text), key[0], key[1]});
  }
  if (uof_erro_sql("Erro atualizando WTXT.")) return -1;
  if (sqlca.sqlnrows == 0) {
    // Nothing was written (the row went away): no success to report.
    sqlca.rollback();
    i_smensagem = "Erro atualizando WTXT.\nTexto " + i_stxtnome + " (" + std::to_string(i_ntxtparag) +
                  ") não encontrado.";
    uof_add_msg_erro_out(i_smensagem);
    return -1;
  }
  sqlca.commit();
  return 1;
}

void ucom_txt::register_band(std::int64_t id) {
  auto& sqlca = db::sqlca(session());
  sqlca.execute("INSERT INTO wcab (wcab_id) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM wcab WHERE wcab_id = ?)",
                {rt::Value::longlong(id), rt::Value::longlong(id)});
  f_erro_sql(session(), "Erro registrando a banda do cabeçalho.");
}

std::int64_t ucom_txt::register_new_band() {
  auto& sqlca = db::sqlca(session());
  constexpr int attempts = 20;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    db::Row row;
    sqlca.select_into(
        "SELECT MAX(id) FROM (SELECT MAX(cab_id) AS id FROM cab UNION ALL SELECT MAX(wcab_id) FROM wcab) ids", {},
        row);
    f_erro_sql(session(), "Erro lendo o último id de CAB.");
    const std::int64_t id = (row.empty() || row[0].is_null() ? 0 : row[0].to_int64()) + 1;
    // Another editor may take the same id between the read and the insert: its registration
    // refuses ours, and the next attempt reads past it.
    db::Savepoint attempt_step(sqlca, "sp_wcab");
    if (!attempt_step.ok()) f_erro_sql(session(), "Erro registrando a banda do cabeçalho.");
    sqlca.execute("INSERT INTO wcab (wcab_id) VALUES (?)", {rt::Value::longlong(id)});
    if (sqlca.sqlcode == 0) {
      attempt_step.release();
      f_erro_sql(session(), "Erro registrando a banda do cabeçalho.");
      return id;
    }
    attempt_step.rollback();
  }
  sqlca.sqlcode = -1;
  sqlca.sqlerrtext = "no free band id after " + std::to_string(attempts) + " attempts";
  f_erro_sql(session(), "Erro registrando a banda do cabeçalho.");
  return 0;
}

long ucom_txt::updatestart(nv_datastore& ds) {
  auto& sqlca = db::sqlca(session());
  const auto& engine = ds.engine();
  auto item = [&](long row, const char* column, dw::Buffer b = dw::Buffer::Primary, bool original = false) {
    return text_value(engine.get_item(row, column, b, original));
  };
  // Every change below is one step: a failed statement rolls the whole unit back (f_erro_sql),
  // so neither the register nor the bands are left half changed.
  for (long row = 1; row <= engine.row_count(); ++row) {
    const auto status = engine.get_item_status(row, 0, dw::Buffer::Primary);
    if (status == dw::ItemStatus::DataModified) {
      db::Row count;
      sqlca.select_into(
          "SELECT COUNT(*) FROM cab WHERE cab_tipo = ? AND cab_str_cod = ? AND cab_nome = ? "
          "AND EXISTS (SELECT 1 FROM wcab WHERE wcab_id = cab_id)",
          {item(row, "cab_tipo"), item(row, "cab_str_cod"), item(row, "cab_nome")}, count);
      f_erro_sql(session(), "Erro verificando o uso do cabeçalho.");
      if (!count.empty() && count[0].to_int64() > 0) {
        ds.uof_add_msg_erro_out("Cab já em uso.");
        uof_add_msg_erro_out("Cab já em uso.");
        return 1;
      }
    } else if (status == dw::ItemStatus::NewModified) {
      db::Row found;
      sqlca.select_into(
          "SELECT cab_id FROM cab WHERE cab_tipo = ? AND cab_str_cod = ? AND cab_nome = ? AND cab_banda = ?",
          {item(row, "cab_tipo"), item(row, "cab_str_cod"), item(row, "cab_nome"), item(row, "cab_banda")}, found);
      f_erro_sql(session(), "Erro lendo a banda do cabeçalho.");
      std::int64_t id = sqlca.sqlcode == 0 && !found.empty() && !found[0].is_null() ? found[0].to_int64() : 0;
      if (id >= 1) {
        // The band is stored already: the update changes it instead of inserting a second one.
        ds.setitem(row, "cab_id", rt::Value::longlong(id));
        ds.uof_set_status_data_modified(static_cast<std::int32_t>(row));
        register_band(id);
      } else {
        id = register_new_band();
        ds.setitem(row, "cab_id", rt::Value::longlong(id));
      }
    }
  }
  for (long row = 1; row <= engine.deleted_count(); ++row) {
    const db::Params header = {item(row, "cab_tipo", dw::Buffer::Delete, true),
                               item(row, "cab_str_cod", dw::Buffer::Delete, true),
                               item(row, "cab_nome", dw::Buffer::Delete, true)};
    sqlca.execute(
        "DELETE FROM wcab WHERE wcab_id IN (SELECT cab_id FROM cab WHERE cab_tipo = ? AND cab_str_cod = ? "
        "AND cab_nome = ?)",
        header);
    f_erro_sql(session(), "Erro excluindo o registro do cabeçalho.");
    sqlca.execute("DELETE FROM cab WHERE cab_tipo = ? AND cab_str_cod = ? AND cab_nome = ? AND cab_texto IS NULL",
                  header);
    f_erro_sql(session(), "Erro excluindo as bandas do cabeçalho.");
  }
  sqlca.commit();
  f_erro_sql(session(), "Erro gravando o cabeçalho.");
  // The DataStore's own update deletes nothing: removing a header removes only its
  // registrations and its bands without text.
  if (engine.deleted_count() > 0) ds.undelete_all();
  return 0;
}

long ucom_txt::updateend(std::int32_t, std::int32_t, std::int32_t, nv_datastore& ds) {
  ds.retrieve();
  return 0;
}

}  // namespace quorin

namespace quorin {

std::string ucom_txt::uof_get_html(std::int32_t p_nmteserie, std::int32_t p_nmteseq, std::int32_t p_nrdiseq,
                                   double p_nvalor) {
  const std::optional<std::string> detail = uof_get_texto();
  if (!detail) {
    uof_add_msg_erro_out(i_smensagem);
    return {};
  }
  // Only a substituted item keeps its number: any other prints the whole payment.
  auto& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT rdi_recepcao FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ?",
                    {rt::Value::long_(p_nmteserie), rt::Value::long_(p_nmteseq), rt::Value::long_(p_nrdiseq)}, row);
  if (sqlca.sqlcode < 0) {
    i_smensagem = "Erro lendo o item do pagamento.\n" + sqlca.sqlerrtext;
    uof_add_msg_erro_out(i_smensagem);
    return {};
  }
  const bool substituted = sqlca.sqlcode == 0 && !row.empty() && !row[0].is_null() && row[0].to_string() == "S";
  const std::int32_t item = substituted ? p_nrdiseq : 0;

  auto doc = session().create_as<ucom_wtexto>("ucom_wtexto");
  doc->uof_set_texto(std::string(), *detail, std::string());
  std::string error;
  {
    auto caixa = session().create_as<u_nv_caixa>("u_nv_caixa");
    caixa->uof_montar_documento_wtexto(*doc, p_nmteserie, p_nmteseq, item, p_nvalor);
    error = caixa->uof_get_doc_erro();
  }
  if (!error.empty()) {
    // A receipt of blanks would read as a real one.
    i_smensagem = error;
    uof_add_msg_erro_out(error);
    return {};
  }
  return doc->uof_get_texto();
}

}  // namespace quorin
