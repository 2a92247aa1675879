// The ledger as run-time code reaches it: a business function invoked by name (a uof_gen
// descendant, as the run-time libraries hold them) creates the ledger by class name, calls its
// members late bound, posts a lot and hands back the lot, the last sequence and the refusal text.
#include <sstream>

#include "base/counter.h"
#include "cashdesk/ledger_fixture_test.h"
#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

// Posts one current-account entry per amount of "valores" (separated by ';') to account "conta"
// in a new lot, all by name; "lote", "seq" and "msg" come back.
class uof_test_posta_lote : public uof_gen {
  QUORIN_DECLARE_CLASS(uof_test_posta_lote)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    rt::ObjectRef ledger = session().create("uof_conta_corrente");
    ledger->invoke("uof_set_login_remoto", {Value::string(data_in->get("login").value_or(""))});
    ledger->set_property("i_nseq", Value::long_(0));
    const std::int32_t lot = f_contador(session(), "MCC", 124);
    const Value sn = Value::null(rt::Kind::String), ln = Value::null(rt::Kind::Long);
    std::stringstream amounts(data_in->get("valores").value_or(""));
    std::string amount;
    bool ok = true;
    while (ok && std::getline(amounts, amount, ';')) {
      ok = ledger
               ->invoke("uof_insere_mcc",
                        {Value::string(data_in->get("conta").value_or("")), Value::long_(lot), Value::string("LOTE"),
                         Value::datetime(*rt::DateTime::parse("2024-06-10 09:00:00")), Value::string("202406"),
                         Value::string("R"), Value::double_(0), Value::string(amount), Value::string("0101"), sn, sn,
                         sn, ln})
               .as_boolean();
    }
    data_out->addlong("lote", lot);
    data_out->addlong("seq", static_cast<std::int32_t>(ledger->get_property("i_nseq").to_int64()));
    data_out->add("msg", ledger->invoke("uof_get_remote_msg", {}).to_string());
    if (!ok) throw rt::RuntimeError(ledger->invoke("uof_get_remote_msg", {}).to_string());
  }
};

}  // namespace

QUORIN_CLASS(uof_test_posta_lote, uof_gen) {}

namespace {

class LedgerByName : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(nv_array_assoc::static_class());
    r.add(uof_gen::static_class());
    r.add(uof_test_posta_lote::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    std::filesystem::create_directories(tmp.path() / "inetpub" / "wwwroot" / "tellavo");
    account("CX", 0);
    account("CAIXA1", 1);
    closing("CAIXA1", "2024-06-30 00:00:00");
  }
};

TEST_F(LedgerByName, AFunctionInvokedByNamePostsALot) {
  auto in = s->create_as<nv_array_assoc>("nv_array_assoc");
  auto out = s->create_as<nv_array_assoc>("nv_array_assoc");
  in->add("login", "web");
  in->add("conta", "CX");
  in->add("valores", "1.10;2.20;0;3.30");
  rt::ObjectRef fn = s->create("uof_test_posta_lote");
  fn->invoke("invoke", {Value::object(in), Value::object(out)});
  EXPECT_EQ(out->get("lote"), "1");
  EXPECT_EQ(out->get("seq"), "4") << "the zero entry consumed its sequence";
  EXPECT_EQ(out->get("msg"), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_lote = 1 AND mcc_usr_login = 'web'"), "3");
  EXPECT_EQ(scalar("SELECT ccr_sld FROM ccr WHERE ccr_cod = 'CX'"), "6.60");

  // A refused posting: the function fails with the ledger's text, and the lot's earlier entries of
  // this call stay in the caller's unit for the caller to roll back.
  in->add("conta", "CAIXA1");
  in->add("valores", "5");
  try {
    fn->invoke("invoke", {Value::object(in), Value::object(out)});
    ADD_FAILURE() << "a posting into a closed period is refused";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "A data do último fechamento da conta 'Conta CAIXA1' foi em '30/06/2024 00:00'. \nLogo, ela não pode "
              "ter alterações anteriores a está data.");
  }
  EXPECT_EQ(out->get("seq"), "0") << "the closing test refuses before a sequence is taken";
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_ccr = 'CAIXA1'"), "0");
}

}  // namespace
}  // namespace quorin
