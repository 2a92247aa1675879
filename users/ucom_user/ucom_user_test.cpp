// Tests of the user component on its C++ class over a seeded user table and a clock the test
// sets: the login outcome table (unknown, inactive, wrong password, the stored digest of each
// kind, the legacy forms, no password at all, biometric logins, expiry at 0, 1, 5 and 6 days,
// the validity date, the forced change), the lockout, the company rule, the password policy, the
// password change with its refusals, the forced-change request, the logout and the interface.
#include "users/ucom_user/ucom_user.h"

#include <gtest/gtest.h>

#include "base/machine_request_info.h"
#include "objects/system_library.h"
#include "platform/runtime/strings.h"
#include "users/password_hash.h"
#include "users/password_verify.h"
#include "users/users_test_support.h"
#include "users/vl_cst_encryptor.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using Text = std::optional<std::string>;

constexpr const char* kNow = "2024-03-10 10:00:00";

class UserComponent : public testing::UsersDb {
 protected:
  rt::LibraryList libraries() override { return system_library_list(); }
  void SetUp() override {
    registry->add(ucom_msg::static_class());
    registry->add(ucom_user::static_class());
    UsersDb::SetUp();
    write_file("quorin/quorin.ini", "[quorin]\n");
  }
  std::shared_ptr<ucom_user> user() { return session->create<ucom_user>(); }
  void setting(const char* group, const char* key, const char* v) {
    sql("DELETE FROM ini WHERE ini_ing_cod = ? AND ini_cod = ?", {rt::Value::string(group), rt::Value::string(key)});
    sql("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, ?)",
        {rt::Value::string(group), rt::Value::string(key), rt::Value::string(v)});
  }
  // A user with status 'A', no failed logins and no forced change; `hash` and `legacy` null
  // when nullptr.
  void add_user(const std::string& login, const Text& hash, const Text& legacy = std::nullopt) {
    auto text = [](const Text& t) { return t ? rt::Value::string(*t) : rt::Value::null(rt::Kind::String); };
    sql("INSERT INTO usr (usr_login, usr_cod, usr_grp, usr_nome, usr_status, usr_senha_hash, usr_senha, "
        "usr_login_fail_count, usr_primeiro_login) VALUES (?, ?, 'MED', ?, 'A', ?, ?, 0, 'N')",
        {rt::Value::string(login), rt::Value::string("c_" + login), rt::Value::string("Nome " + login), text(hash),
         text(legacy)});
  }
  std::string md5(const std::string& login, const std::string& pw) { return senha_hash(DigestKind::md5, login, pw); }
  Text column(const std::string& name, const std::string& login) {
    return value("SELECT " + name + " FROM usr WHERE usr_login = ?", {rt::Value::string(login)});
  }
  Text last_event(const std::string& login) {
    return value("SELECT evt_registro FROM evt WHERE evt_usr_login = ? ORDER BY evt_dthr DESC LIMIT 1",
                 {rt::Value::string(login)});
  }
  std::int64_t events() { return std::stoll(value("SELECT COUNT(*) FROM evt").value_or("0")); }
};

TEST_F(UserComponent, LoginOutcomeTable) {
  setting("QUORIN", "USR_EXP_PR", "30");
  setting("QUORIN", "TROC_SENHA", "S");
  setting("QUORIN", "PWD_CRIPTO", "S");
  add_user("ana", md5("ana", "Senha1"), std::string("ignored-legacy"));
  add_user("ina", md5("ina", "Senha1"));
  sql("UPDATE usr SET usr_status = 'I' WHERE usr_login = 'ina'");
  add_user("leg", std::nullopt, std::string("plain1"));
  add_user("legv", std::string(""), std::string("plain1"));
  add_user("crip", std::nullopt, f_crip_senha("crip", "pw1"));
  vl_cst_encryptor cipher(*session);
  add_user("cifra", std::nullopt, cipher.of_set("pw2", "cifra"));
  add_user("sha1u", senha_hash(DigestKind::sha1, "sha1u", "pw3"));
  add_user("sha2u", senha_hash(DigestKind::sha256, "sha2u", "pw4"));
  add_user("pbk", pbkdf2_senha_hash("pbk", "pw5", 1000));
  add_user("nopw", std::nullopt, std::nullopt);
  add_user("emptypw", std::string(""), std::string(""));
  for (const char* login : {"exp0", "exp1", "exp5", "exp6", "expnull", "expoff"}) add_user(login, md5(login, "pw"));
  sql("UPDATE usr SET usr_ind_senha_expira = 'S', usr_dt_alter_senha = '2024-02-09 23:00:00.000000' WHERE usr_login = 'exp0'");
  sql("UPDATE usr SET usr_ind_senha_expira = 'S', usr_dt_alter_senha = '2024-02-10 08:00:00.000000' WHERE usr_login = 'exp1'");
  sql("UPDATE usr SET usr_ind_senha_expira = 'S', usr_dt_alter_senha = '2024-02-14 08:00:00.000000' WHERE usr_login = 'exp5'");
  sql("UPDATE usr SET usr_ind_senha_expira = 'S', usr_dt_alter_senha = '2024-02-15 08:00:00.000000' WHERE usr_login = 'exp6'");
  sql("UPDATE usr SET usr_ind_senha_expira = 'S', usr_dt_alter_senha = NULL WHERE usr_login = 'expnull'");
  sql("UPDATE usr SET usr_ind_senha_expira = 'N', usr_dt_alter_senha = '2023-01-01 08:00:00.000000' WHERE usr_login = 'expoff'");
  for (const char* login : {"val_past", "val_now", "val_future"}) add_user(login, md5(login, "pw"));
  sql("UPDATE usr SET usr_ind_valid = 'S', usr_dthr_valid = '2024-03-10 09:00:00.000000' WHERE usr_login = 'val_past'");
  sql("UPDATE usr SET usr_ind_valid = 'S', usr_dthr_valid = '2024-03-10 10:00:00.000000' WHERE usr_login = 'val_now'");
  sql("UPDATE usr SET usr_ind_valid = 'S', usr_dthr_valid = '2024-03-10 11:00:00.000000' WHERE usr_login = 'val_future'");
  for (const char* login : {"troca", "troca_null", "troca_blank"}) add_user(login, md5(login, "pw"));
  sql("UPDATE usr SET usr_primeiro_login = 'S' WHERE usr_login = 'troca'");
  sql("UPDATE usr SET usr_primeiro_login = NULL WHERE usr_login = 'troca_null'");
  sql("UPDATE usr SET usr_primeiro_login = ' S ' WHERE usr_login = 'troca_blank'");
  add_user("bio", std::nullopt);

  const std::string logged = "' logado com sucesso () ";
  const std::string expired = "' com senha expirada.";
  struct Case {
    std::string login;
    Text senha;
    bool bio;
    const char* session_bio;  // the ASP session's "userBiometria"; nullptr: no request
    std::int16_t expected;
    Text message;             // the data message "msg"
    std::string event_login;  // whose event
    Text event;
    std::string why;
  };
  const Case cases[] = {
      {"zed", "x", false, nullptr, -1, std::nullopt, "BROMELIAX",
       "Tentativa de login com usuário 'zed' não cadastrado", "unknown: the event is the support login's"},
      {"ina", "Senha1", false, nullptr, -2, std::nullopt, "ina", "Tentativa de login com usuário 'ina' desativado",
       "inactive"},
      {"ana", "Senha1", false, nullptr, 0, std::nullopt, "ana", "Usuário 'ana" + logged, "MD5 digest"},
      {"ana", "ignored-legacy", false, nullptr, -3, std::nullopt, "ana",
       "Tentativa de login com usuário 'ana' com senha inválida", "with a digest the legacy column is ignored"},
      {"ana", "senha1", false, nullptr, -3, std::nullopt, "ana",
       "Tentativa de login com usuário 'ana' com senha inválida", "letter case counts"},
      {"leg", "plain1", false, nullptr, 0, std::nullopt, "leg", "Usuário 'leg" + logged, "legacy plain, null digest"},
      {"legv", "plain1", false, nullptr, 0, std::nullopt, "legv", "Usuário 'legv" + logged, "legacy, empty digest"},
      {"crip", "pw1", false, nullptr, 0, std::nullopt, "crip", "Usuário 'crip" + logged, "keyless legacy form"},
      {"cifra", "pw2", false, nullptr, 0, std::nullopt, "cifra", "Usuário 'cifra" + logged, "PWD_CRIPTO S form"},
      {"sha1u", "pw3", false, nullptr, 0, std::nullopt, "sha1u", "Usuário 'sha1u" + logged,
       "SHA-1 digest read by its length while TIPO_HASH says MD5"},
      {"sha2u", "pw4", false, nullptr, 0, std::nullopt, "sha2u", "Usuário 'sha2u" + logged, "SHA-256 by length"},
      {"pbk", "pw5", false, nullptr, 0, std::nullopt, "pbk", "Usuário 'pbk" + logged, "salted form"},
      {"pbk", "pw6", false, nullptr, -3, std::nullopt, "pbk", "Tentativa de login com usuário 'pbk' com senha inválida",
       "salted form, wrong password"},
      {"nopw", std::nullopt, false, nullptr, -3, std::nullopt, "nopw",
       "Tentativa de login com usuário 'nopw' com senha inválida", "nothing stored and nothing given"},
      {"nopw", "", false, nullptr, -3, std::nullopt, "nopw", "Tentativa de login com usuário 'nopw' com senha inválida",
       "nothing stored, empty given"},
      {"emptypw", "", false, nullptr, -3, std::nullopt, "emptypw",
       "Tentativa de login com usuário 'emptypw' com senha inválida", "empty stored, empty given"},
      {"exp0", "pw", false, nullptr, -6, std::nullopt, "exp0", "Tentativa de login com usuário 'exp0" + expired,
       "changed 30 days ago with USR_EXP_PR 30: d = 0"},
      {"exp1", "pw", false, nullptr, 0, "Falta 1 dia para a expiração da sua senha.", "exp1",
       "Usuário 'exp1" + logged, "d = 1"},
      {"exp5", "pw", false, nullptr, 0, "Faltam 5 dias para a expiração da sua senha.", "exp5",
       "Usuário 'exp5" + logged, "d = 5"},
      {"exp6", "pw", false, nullptr, 0, std::nullopt, "exp6", "Usuário 'exp6" + logged, "d = 6: no warning"},
      {"expnull", "pw", false, nullptr, 0, std::nullopt, "expnull", "Usuário 'expnull" + logged,
       "no change date: no expiry"},
      {"expoff", "pw", false, nullptr, 0, std::nullopt, "expoff", "Usuário 'expoff" + logged, "expiry not flagged"},
      {"exp0", "bad", false, nullptr, -3, std::nullopt, "exp0",
       "Tentativa de login com usuário 'exp0' com senha inválida", "a wrong password never gives -6"},
      {"val_past", "pw", false, nullptr, -6, std::nullopt, "val_past",
       "Tentativa de login com usuário 'val_past" + expired, "validity date passed"},
      {"val_now", "pw", false, nullptr, -6, std::nullopt, "val_now", "Tentativa de login com usuário 'val_now" + expired,
       "validity date right now"},
      {"val_future", "pw", false, nullptr, 0, std::nullopt, "val_future", "Usuário 'val_future" + logged,
       "validity date ahead"},
      {"troca", "pw", false, nullptr, -6, "Sua senha deve ser trocada.", "troca", "Sua senha deve ser trocada.",
       "forced change"},
      {"troca_null", "pw", false, nullptr, -6, "Sua senha deve ser trocada.", "troca_null",
       "Sua senha deve ser trocada.", "null first-login flag counts as S"},
      {"troca_blank", "pw", false, nullptr, -6, "Sua senha deve ser trocada.", "troca_blank",
       "Sua senha deve ser trocada.", "the flag is trimmed"},
      {"troca", "bad", false, nullptr, -3, std::nullopt, "troca",
       "Tentativa de login com usuário 'troca' com senha inválida", "wrong password before the forced change"},
      {"whoever", "", true, "bio", 0, std::nullopt, "bio", "Usuário 'bio" + logged,
       "biometric: the session's login, no password"},
      {"whoever", "", true, " troca ", 0, std::nullopt, "troca", "Usuário 'troca" + logged,
       "biometric skips the forced change"},
      {"whoever", "", true, "exp0", 0, std::nullopt, "exp0", "Usuário 'exp0" + logged, "biometric skips expiry"},
      {"whoever", "", true, "ina", -2, std::nullopt, "ina", "Tentativa de login com usuário 'ina' desativado",
       "biometric keeps the status check"},
      {"ana", "Senha1", true, "  ", 0, std::nullopt, "ana", "Usuário 'ana" + logged,
       "biometric with an empty session value is a password login"},
      {"ana", "bad", true, "", -3, std::nullopt, "ana", "Tentativa de login com usuário 'ana' com senha inválida",
       "... which checks the password"},
  };
  for (const Case& c : cases) {
    clock->set(kNow);
    std::optional<testing::RequestScope> scope;
    if (c.session_bio) scope.emplace(testing::request_with(9, {{"userBiometria", c.session_bio}}));
    auto u = user();
    const Text fail_before = column("usr_login_fail_count", c.event_login);
    EXPECT_EQ(u->uof_login(c.login, c.senha, c.bio), c.expected) << c.why;
    EXPECT_EQ(u->uof_get_msg_dado_out(std::string("msg")), c.message) << c.why;
    EXPECT_EQ(last_event(c.event_login), c.event) << c.why;
    const bool in = c.expected == 0 || c.expected == -6;
    EXPECT_EQ(u->isloged(), in) << c.why;
    EXPECT_EQ(u->usuario(), in ? c.event_login : "") << c.why;
    EXPECT_EQ(u->bloginbio(), c.bio && !rt::trim(c.session_bio ? c.session_bio : "").empty()) << c.why;
    if (c.expected == 0) {
      EXPECT_EQ(column("usr_login_fail_count", c.event_login), "0") << c.why;
      EXPECT_EQ(u->uof_get_usr_nome(), "Nome " + c.event_login) << c.why;
      EXPECT_EQ(u->uof_get_grupo(), "MED") << c.why;
      EXPECT_EQ(u->i_usrcod, "c_" + c.event_login) << c.why;
      EXPECT_EQ(u->i_usrsenha, "") << c.why;
    } else if (c.expected == -3) {
      EXPECT_EQ(column("usr_login_fail_count", c.event_login), std::to_string(std::stoi(*fail_before) + 1)) << c.why;
    } else if (c.expected != -1) {
      EXPECT_EQ(column("usr_login_fail_count", c.event_login), fail_before) << c.why;
    }
  }
}

TEST_F(UserComponent, WrongPasswordsLockTheAccountAndTheCountLivesInTheDatabase) {
  setting("QUORIN", "MAX_LOGIN", "3");
  add_user("lock", md5("lock", "pw"));
  auto u = user();
  EXPECT_EQ(u->uof_login("lock", std::string("x"), false), -3);
  EXPECT_EQ(u->uof_login("lock", std::string("pw"), false), 0);
  EXPECT_EQ(column("usr_login_fail_count", "lock"), "0");
  EXPECT_EQ(u->uof_login("lock", std::string("x"), false), -3);
  EXPECT_EQ(u->uof_login("lock", std::string("x"), false), -3);
  EXPECT_EQ(column("usr_status", "lock"), "A");
  EXPECT_EQ(u->uof_login("lock", std::string("x"), false), -3);
  EXPECT_EQ(column("usr_login_fail_count", "lock"), "3");
  EXPECT_EQ(column("usr_status", "lock"), "I");
  EXPECT_EQ(u->uof_login("lock", std::string("pw"), false), -2);
  EXPECT_EQ(column("usr_login_fail_count", "lock"), "3");
  // A later failed login does not clear who the earlier one established.
  EXPECT_TRUE(u->isloged());
  EXPECT_EQ(u->usuario(), "lock");

  // A null count counts from zero.
  add_user("nullcount", md5("nullcount", "pw"));
  sql("UPDATE usr SET usr_login_fail_count = NULL WHERE usr_login = 'nullcount'");
  EXPECT_EQ(u->uof_login("nullcount", std::string("x"), false), -3);
  EXPECT_EQ(column("usr_login_fail_count", "nullcount"), "1");
}

TEST_F(UserComponent, ALoginThatCannotReadTheUserFailsWithoutLoggingIn) {
  add_user("ana", md5("ana", "pw"));
  sql("ALTER TABLE usr RENAME COLUMN usr_senha_hash TO usr_outra");
  auto u = user();
  EXPECT_EQ(u->uof_login("ana", std::string("pw"), false), ucom_user::login_error);
  EXPECT_FALSE(u->isloged());
  // A password with a character outside Windows-1252 cannot be digested: a failure, not -3.
  sql("ALTER TABLE usr RENAME COLUMN usr_outra TO usr_senha_hash");
  EXPECT_EQ(u->uof_login("ana", std::string("p\xE2\x82\xACw\xE4\xB8\x80"), false), ucom_user::login_error);
  EXPECT_EQ(column("usr_login_fail_count", "ana"), "0");
}

TEST_F(UserComponent, TheCleaningOfStaleSessionsDoesNotDecideTheLogin) {
  add_user("ana", md5("ana", "pw"));
  sql("INSERT INTO gr_ses (gr_ses_id, gr_usr_login, gr_ses_status, gr_ses_dthr_pulso) VALUES "
      "(1, 'x', 'A', '2024-03-10 09:00:00'), (2, 'y', 'A', '2024-03-10 09:58:00')");
  EXPECT_EQ(user()->uof_login("ana", std::string("pw"), false), 0);
  EXPECT_EQ(value("SELECT gr_ses_status FROM gr_ses WHERE gr_ses_id = 1"), "C");
  EXPECT_EQ(value("SELECT gr_ses_status FROM gr_ses WHERE gr_ses_id = 2"), "A");
  sql("DROP TABLE gr_ses");
  EXPECT_EQ(user()->uof_login("ana", std::string("pw"), false), 0);
}

TEST_F(UserComponent, CompanyRule) {
  sql("INSERT INTO cfg (cfg_matriz) VALUES ('10')");
  sql("INSERT INTO str (str_cod, str_str_cod) VALUES ('10', NULL), ('20', NULL), ('22', '20'), ('30', NULL), "
      "('40', NULL), ('41', '40'), ('99', NULL)");
  sql("INSERT INTO gcc (gcc_cod, gcc_cod_grupo, gcc_str_cod) VALUES ('E10', 'G1', '10'), ('E20', 'G1', '20'), "
      "('E30', 'G2', '30'), ('E40', 'G1', '40')");
  for (const char* login : {"c22", "c10", "c30", "c41", "c99"}) add_user(login, md5(login, "pw"));
  sql("UPDATE usr SET usr_str_cod = substr(usr_login, 2) WHERE usr_login LIKE 'c%'");
  write_file("quorin/webclientes/cli/quorin.ini", "[QUORIN]\nUNIDADE=E20\nMULT_EMP=S\nMULT_EMP_S=N\n");
  write_file("quorin/quorin.ini", "[QUORIN]\nMULT_EMP_S=N\n");

  const std::string refused = "' que não possui permissão para acessar essa empresa.";
  struct Case {
    const char* login;
    bool client_file;
    std::int16_t expected;
    const char* why;
  };
  const Case cases[] = {
      {"c22", true, 0, "the user's company is the unit"},
      {"c10", true, 0, "another company of the unit's group"},
      {"c41", true, 0, "a sector without a company: its parent's company and group"},
      {"c30", true, -7, "a company of another group"},
      {"c99", true, -7, "no company at all (!!!)"},
      {"c30", false, 0, "no client settings file: no rule"},
  };
  for (const Case& c : cases) {
    std::optional<testing::RequestScope> scope;
    if (c.client_file) scope.emplace(testing::request_with(9, {{"root", "cli"}}));
    renew_session();
    auto u = user();
    EXPECT_EQ(u->uof_login(c.login, std::string("pw"), false), c.expected) << c.why;
    if (c.expected == -7) {
      EXPECT_EQ(u->uof_get_msg_dado_out(std::string("msg")), "Usuário não tem permissão para acessar essa empresa.")
          << c.why;
      EXPECT_EQ(last_event(c.login), "Tentativa de login com usuário '" + std::string(c.login) + refused) << c.why;
      EXPECT_FALSE(u->isloged()) << c.why;
    }
  }
  // MULT_EMP "N" switches the rule off.
  write_file("quorin/webclientes/cli/quorin.ini", "[QUORIN]\nUNIDADE=E20\nMULT_EMP=N\nMULT_EMP_S=N\n");
  testing::RequestScope scope(testing::request_with(9, {{"root", "cli"}}));
  renew_session();
  EXPECT_EQ(user()->uof_login("c30", std::string("pw"), false), 0);
}

TEST_F(UserComponent, PasswordPolicy) {
  auto u = user();
  struct Case {
    std::vector<std::pair<const char*, const char*>> web;  // WEB settings of the table
    Text senha;
    Text error;  // nullopt: accepted
  };
  const Case cases[] = {
      {{}, std::nullopt, "A senha não foi preenchida"},
      {{}, std::string("   "), "A senha não foi preenchida"},
      {{{"SENH_FORT", "S"}}, std::string(""), "A senha não foi preenchida"},
      {{}, std::string("a"), std::nullopt},
      {{{"SEN_QTDMIN", "8"}}, std::string("abc"), std::nullopt},
      {{{"SENH_FORT", "S"}, {"SEN_QTDMIN", "8"}}, std::string("abc"), "A senha deve conter no mínimo 8caracteres."},
      {{{"SENH_FORT", "S"}, {"SEN_QTDMIN", "8"}}, std::string("ãããããããã"), std::nullopt},
      {{{"SENH_FORT", "S"}, {"SEN_NUMERI", "S"}, {"SEN_UPPER", "S"}}, std::string("senha1"),
       "A senha deve conter pelo menos 1 caracter alfabético maiúsculo."},
      {{{"SENH_FORT", "S"}, {"SEN_NUMERI", "S"}, {"SEN_UPPER", "S"}}, std::string("Senha1"), std::nullopt},
      {{{"SENH_FORT", "S"}, {"SEN_NUMERI", "S"}}, std::string("Senha"),
       "A senha deve conter pelo menos 1 caracter não alfabético."},
      {{{"SENH_FORT", "S"}, {"SEN_LOWER", "S"}}, std::string("SENHA1"),
       "A senha deve conter pelo menos 1 caracter alfabético minísculo."},
      {{{"SENH_FORT", "S"}, {"SEN_ALFAB", "S"}}, std::string("12345"),
       "A senha deve conter pelo menos 1 caracter alfabético."},
      {{{"SENH_FORT", "S"}, {"SEN_ALFAB", "S"}}, std::string("1234a"), std::nullopt},
      {{{"SENH_FORT", "S"}, {"SEN_ESPEC", "S"}}, std::string("Senha123"),
       "A senha deve conter pelo menos 1 caracter especial."},
      {{{"SENH_FORT", "S"}, {"SEN_ESPEC", "S"}}, std::string("Senha123!"), std::nullopt},
      {{{"SENH_FORT", "N"}, {"SEN_ESPEC", "S"}}, std::string("Senha123"), std::nullopt},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM ini");
    for (const auto& [k, v] : c.web) setting("WEB", k, v);
    std::string error = "unchanged";
    EXPECT_EQ(u->is_senha_valida(c.senha, error), !c.error) << c.senha.value_or("<null>");
    EXPECT_EQ(error, c.error.value_or("unchanged")) << c.senha.value_or("<null>");
  }
}

TEST_F(UserComponent, PasswordChangeWorksOnTheLoggedInUserOnly) {
  add_user("ana", md5("ana", "Velha1"));
  add_user("bob", md5("bob", "Bob1"));
  sql("UPDATE usr SET usr_ind_valid = 'S', usr_dthr_valid = '2024-03-01 00:00:00.000000' WHERE usr_login = 'ana'");
  auto u = user();
  std::string error = "unchanged";
  EXPECT_FALSE(u->uof_alterarsenha(std::string("Nova1"), error));
  EXPECT_EQ(error, "unchanged");
  const auto before = events();

  // A page cannot name the user whose password changes.
  EXPECT_FALSE(u->set_usuario("bob"));
  EXPECT_FALSE(u->set_isloged(true));
  u->uof_set_login("bob");
  EXPECT_FALSE(u->uof_alterarsenha(std::string("Nova1"), error));
  EXPECT_EQ(events(), before);

  clock->set(kNow);
  EXPECT_EQ(u->uof_login("ana", std::string("Velha1"), false), -6);  // the validity date passed
  EXPECT_TRUE(u->set_usuario("ana"));  // the same value is no change
  u->uof_set_login("bob");
  clock->set("2024-03-10 10:05:00");
  EXPECT_TRUE(u->uof_alterarsenha(std::string("Nova1"), error)) << error;
  EXPECT_EQ(column("usr_senha_hash", "ana"), md5("ana", "Nova1"));
  EXPECT_EQ(column("usr_ultima_senha", "ana"), md5("ana", "Velha1"));
  EXPECT_EQ(column("usr_senha", "ana"), "");
  EXPECT_EQ(column("usr_primeiro_login", "ana"), "N");
  EXPECT_EQ(column("usr_dt_alter_senha", "ana"), "2024-03-10 10:05:00");
  EXPECT_EQ(column("usr_ind_valid", "ana"), "N");
  EXPECT_EQ(column("usr_dthr_valid", "ana"), std::nullopt);
  EXPECT_EQ(column("usr_senha_hash", "bob"), md5("bob", "Bob1"));
  EXPECT_EQ(last_event("ana"), "Tentativa de alteração de login do usuário 'ana' com sucesso.");
  EXPECT_EQ(user()->uof_login("ana", std::string("Nova1"), false), 0);

  struct Case {
    Text nova;
    std::string error;
  };
  const Case refusals[] = {
      {std::string("Velha1"), "A senha deve ser diferente da anterior."},
      {std::string("Nova1"), "A nova senha deve ser diferente da senha atual."},
      {std::string(" "), "A senha não foi preenchida"},
  };
  for (const Case& c : refusals) {
    std::string e;
    EXPECT_FALSE(u->uof_alterarsenha(c.nova, e)) << c.error;
    EXPECT_EQ(e, c.error);
    EXPECT_EQ(last_event("ana"), "Tentativa de alteração de login do usuário 'ana' sem sucesso. " + c.error);
    EXPECT_EQ(column("usr_senha_hash", "ana"), md5("ana", "Nova1"));
  }
  std::string e;
  EXPECT_TRUE(u->check_senha_anterior("ana", md5("ana", "Velha1"), e));
  EXPECT_EQ(e, "A senha deve ser diferente da anterior.");
  e.clear();
  EXPECT_FALSE(u->check_senha_anterior("ana", md5("ana", "Nova1"), e));
  EXPECT_FALSE(u->check_senha_anterior("bob", "", e));
  EXPECT_EQ(e, "");
}

TEST_F(UserComponent, TheSaltedFormOnlyBehindItsSetting) {
  add_user("ana", md5("ana", "Velha1"));
  auto u = user();
  ASSERT_EQ(u->uof_login("ana", std::string("Velha1"), false), 0);
  std::string error;
  ASSERT_TRUE(u->uof_alterarsenha(std::string("Nova1"), error)) << error;
  EXPECT_EQ(column("usr_senha_hash", "ana"), md5("ana", "Nova1"));

  setting("QUORIN", "SENHA_PBKDF2", "S");
  setting("QUORIN", "TIPO_HASH", "SHA2");
  ASSERT_TRUE(u->uof_alterarsenha(std::string("Outra1"), error)) << error;
  const std::string stored = column("usr_senha_hash", "ana").value_or("");
  EXPECT_EQ(stored.rfind("pbkdf2_sha256$600000$", 0), 0u) << stored;
  EXPECT_EQ(user()->uof_login("ana", std::string("Outra1"), false), 0);
  // Salted previous digests are recognised by their form.
  ASSERT_TRUE(u->uof_alterarsenha(std::string("Mais1"), error)) << error;
  EXPECT_FALSE(u->uof_alterarsenha(std::string("Outra1"), error));
  EXPECT_EQ(error, "A senha deve ser diferente da anterior.");
}

TEST_F(UserComponent, ResetAndLogout) {
  add_user("ana", md5("ana", "pw"));
  auto u = user();
  {
    testing::RequestScope scope(testing::request_with(9, {{"userLoged", "chefe"}}));
    EXPECT_TRUE(u->uof_reset_senha("ana"));
    EXPECT_FALSE(u->uof_reset_senha("ninguem"));
  }
  EXPECT_EQ(column("usr_primeiro_login", "ana"), "S");
  EXPECT_EQ(last_event("ana"), "Solicitação de troca de senha para o usuário 'ana' feita pelo usuário 'chefe'.");
  EXPECT_EQ(last_event("ninguem"), "<no row>");
  EXPECT_EQ(value("SELECT evt_processo FROM evt WHERE evt_usr_login = 'ana'"), "Autenticacao de Usuario");

  EXPECT_THROW(u->uof_logout("ana"), rt::RuntimeError);
  testing::RequestScope scope(testing::request_with(9, {}, {{"SERVER_PORT", "8080"}}));
  auto v = user();
  const std::string address = f_get_server_name(*session).value_or("");
  ASSERT_NE(address.find(":8080"), std::string::npos) << address;
  sql("INSERT INTO gr_wse (gr_wse_server_addr, gr_wse_usr_login) VALUES (?, 'ana'), (?, 'bia'), ('other:80', 'ana')",
      {rt::Value::string(address), rt::Value::string(address)});
  EXPECT_EQ(v->uof_logout("ana"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gr_wse"), "2");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gr_wse WHERE gr_wse_usr_login = 'ana'"), "1");
  EXPECT_EQ(v->uof_logout("ana"), 0);
}

TEST(UcomUserInterface, OwnMembersThenTheInheritedBlockWithoutTheLogin) {
  const auto& members = ucom_user::static_class().interface_members();
  std::vector<std::pair<int, std::string>> entries;
  for (const auto& m : members)
    if (m.kind != rt::MemberKind::PropertyPut) entries.emplace_back(m.dispid, m.name);
  ASSERT_EQ(entries.size(), 51u);
  const char* const order[] = {"i_smensagem", "i_busarodbc", "i_usrcod", "i_usrsenha", "i_usrgrupo", "i_usrnome",
                               "i_usuario", "i_isloged", "i_bgr_webc", "i_bloginbio", "i_smotivologin", "debugend",
                               "uof_get_usr_nome", "uof_get_grupo", "uof_logout", "is_senha_valida",
                               "uof_alterarsenha", "uof_set_ip", "check_senha_anterior", "uof_reset_senha",
                               "uof_set_login", "debugstart", "uof_erro_sql"};
  for (std::size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(entries[i], std::make_pair(static_cast<int>(i + 1), std::string(order[i])));
  EXPECT_EQ(entries.back(), std::make_pair(51, std::string("uof_set_prefix")));
  for (const auto& [dispid, name] : entries) {
    EXPECT_NE(name, "uof_login");
    if (dispid > 12) {
      EXPECT_NE(name, "debugend");
    }
  }
  // Every property has its put; the login is still callable by name.
  EXPECT_EQ(members.size(), 51u + 11u);
  auto u = std::make_shared<ucom_user>();
  EXPECT_TRUE(u->has_function("uof_login"));
}

}  // namespace
}  // namespace quorin
