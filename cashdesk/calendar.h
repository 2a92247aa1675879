// The calendar rules of the cash desk and billing: whether a moment is a holiday for a sector,
// the date some working days after a date, the due date of an insurer's note, a person's age,
// the date line of a letter and the class rewrite of the billed-items report. They read the
// session's transaction and clock and keep no state. Not the ledger's closings (uof_conta_corrente).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"

namespace quorin {

class u_ds_print;

// The name of the holiday or closed period of `cal` covering `p_dtbase` for the sector (null,
// blank or "%" is "999"; periods of "999", the sector itself and the sector above it count; a
// sector missing from `str` has none): `cal_desc`, "Feriado" when that is blank or when several
// periods match, "" when none does. Throws rt::RuntimeError for a period longer than 30 days
// and for a database error (which is no answer about the day).
std::string f_is_feriado(platform::rt::Session& session, const platform::rt::DateTime& p_dtbase,
                         const std::optional<std::string>& p_sstrsolic);

// The date (00:00:00) `p_ndias` working days after the date of `p_dtbase`: Saturdays, Sundays
// and days any period of `cal` covers at 00:00:00 are skipped. The holidays of the window are
// read in one query per window (the window grows while holidays push the end out); a window past
// ten years, or a database error, throws rt::RuntimeError. `p_ndias` <= 0: the base date plus
// `p_ndias` days.
platform::rt::DateTime f_calc_prazo_dia_util(platform::rt::Session& session,
                                             const platform::rt::DateTime& p_dtbase, std::int32_t p_ndias);

// The due date of a note of insurer `p_scnvcod` ("999": the insurers of company `p_nempcod`)
// issued at `p_dtbase`: the billing calendar's due date when one window holds the base, else by
// the insurer's term and its kind ("L" none, "D" day of this or next month, "F" day of next or
// the month after, else days after). `p_ndias` receives the term used (0 when none is found). A
// day past the target month's end is that month's last day.
std::optional<platform::rt::DateTime> f_nfs_dt_venc(platform::rt::Session& session,
                                                    const std::optional<std::string>& p_scnvcod,
                                                    std::optional<std::int32_t> p_nempcod,
                                                    const platform::rt::DateTime& p_dtbase,
                                                    std::int32_t& p_ndias);

// Completed years from the date of birth to the session's today, by the calendar (one born on
// 29 February completes a year on 1 March in other years). Null for a null birth date.
std::optional<std::int32_t> f_idade(platform::rt::Session& session,
                                    const std::optional<platform::rt::DateTime>& adt_nasc);
// The same against a given today.
std::int32_t age_in_years(const platform::rt::Date& birth, const platform::rt::Date& today);

// "Recife, 5 de Março de 2024" (no city and comma for an empty city); "" for a null city or date.
std::string f_data_carta(const std::optional<std::string>& p_cidade,
                         const std::optional<platform::rt::Date>& p_data);

// With setting FATURE/NFS_CFO_E set (not "?"), registers on the report DataStore the
// replacements of the service class's class column by the setting's value; always true.
bool f_tratar_ds_proc_fatura(platform::rt::Session& session, const std::shared_ptr<u_ds_print>& p_ds_smm);

}  // namespace quorin
