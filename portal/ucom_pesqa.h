// ucom_pesqa: the questionnaires patients answer for the exams of a service order. For an order
// it prepares the applications that apply (exams, the patient's sex, the requesting sector, the
// order's insurers, the user's right to restricted questionnaires), one answer row per question,
// with the patient's earlier definitive answers copied in; it records posted answers; and it
// tells whether an order still has a questionnaire due. One selection of questionnaires serves
// preparation and verification. Each application is written as one unit of work, and a
// conditional insert (backed by a unique key) keeps two preparations of one order from both
// creating it. Not the questionnaires' definitions (their own pages).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/uo_webgen.h"
#include "platform/db/transaction.h"
#include "util/components/ucom_util.h"

namespace quorin {

class ucom_pesqa : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_pesqa)

 public:
  using Strings = std::vector<std::string>;
  using Long = std::optional<std::int32_t>;

  std::shared_ptr<ucom_util> uoutil;
  bool i_bindrd = false;

  bool uof_qst_prepara(const Long& p_nosmserie, const Long& p_nosmnum, const std::string& p_slogin);
  std::int32_t uof_gravar_qst(std::int32_t p_nserie, std::int32_t p_nnum, const std::string& p_sdw1context,
                              const std::string& p_sdw2context);
  bool uof_qst_verifica(const Long& p_nosmserie, const Long& p_nosmnum);
  std::int32_t uof_qst_verifica_ex(const std::string& p_ssexopac, const Strings& p_ssmkcod);
  std::int32_t uof_qst_verifica_ex(const std::string& p_ssexopac, const Strings& p_ssmkcod, const std::string& p_osmcnv);

  // One questionnaire the selection found (d_qst_smk).
  struct Found {
    std::int32_t questionario = 0;
    std::string restrito;  // "S" = restricted
    std::string tipo;      // "GEN" when it applies to every exam (code "999")
  };
  // The insurer condition that stands for "7=7": bound placeholders and their values. X alone,
  // or X and Y; the list concatenation is "+" on SQL Server, "||" elsewhere.
  static std::string insurer_clause(const std::string& x, const std::optional<std::string>& y, bool mssql,
                                    platform::db::Params& params);

 private:
  // The selection of d_qst_smk: questionnaires linked to one of `exams`, for the sex and sector,
  // with the insurer clause when `x` is given and the qst_ind_rd condition when `rd`. nullopt when
  // the query fails.
  std::optional<std::vector<Found>> select_questionnaires(const Strings& exams, const std::string& sex,
                                                          const std::string& sector, const std::optional<std::string>& x,
                                                          const std::optional<std::string>& y, bool rd);
  // What preparation and verification select for an order: its items, patient, sector and
  // insurers, and the questionnaires that apply (restricted ones only with the user's right).
  // nullopt when the order has no live exam or a read fails.
  struct Order;
  std::optional<Order> select_for_order(std::int32_t serie, std::int32_t num);
  std::int32_t verifica_ex(const std::string& sex, const Strings& exams, const std::optional<std::string>& x);
};

}  // namespace quorin
