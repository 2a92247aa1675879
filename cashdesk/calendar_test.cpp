// Tests of the calendar rules on a seeded SQLite database: holidays by sector (30 and 31 days,
// several periods, a missing sector), working days with weekends and holidays (and a database
// error, which is no holiday), note due dates by term kind (month ends clamped), ages by the
// calendar (the 18th birthday, 29 February), letter dates and the class rewrite of the report.
#include "cashdesk/calendar.h"

#include "cashdesk/ledger_fixture_test.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;

class Calendar : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO str (str_cod, str_str_cod) VALUES ('LAB', 'HOSP'), ('HOSP', NULL), ('RX', NULL), ('999', NULL)");
  }
  void holiday(const char* name, const char* from, const char* to, const char* sector) {
    exec("INSERT INTO cal (cal_desc, cal_dthr1, cal_dthr2, cal_str_cod) VALUES (?, ?, ?, ?)",
         {name ? rt::Value::string(name) : rt::Value::null(rt::Kind::String), rt::Value::datetime(dt(from)),
          rt::Value::datetime(dt(to)), rt::Value::string(sector)});
  }
};

TEST_F(Calendar, HolidaysBySector) {
  holiday("Natal", "2024-12-25 00:00:00", "2024-12-25 23:59:59", "999");
  holiday("Reforma", "2024-07-01 00:00:00", "2024-07-31 00:00:00", "HOSP");  // exactly 30 days
  holiday("  ", "2024-09-10 00:00:00", "2024-09-10 23:59:59", "LAB");
  const struct Case {
    const char* at;
    std::optional<std::string> sector;
    const char* want;
  } cases[] = {
      {"2024-12-25 12:00:00", std::string("LAB"), "Natal"},
      {"2024-12-25 12:00:00", std::nullopt, "Natal"},         // null is "999"
      {"2024-12-25 12:00:00", std::string("%"), "Natal"},     // "%" is "999"
      {"2024-12-25 12:00:00", std::string("NOPE"), ""},       // a sector missing from str
      {"2024-12-26 00:00:00", std::string("LAB"), ""},
      {"2024-07-15 08:00:00", std::string("LAB"), "Reforma"},  // the sector above
      {"2024-07-15 08:00:00", std::string("HOSP"), "Reforma"},
      {"2024-07-15 08:00:00", std::string("RX"), ""},
      {"2024-09-10 08:00:00", std::string("LAB"), "Feriado"},  // blank name
      {"2024-07-31 00:00:00", std::string("HOSP"), "Reforma"},  // the end is inclusive
  };
  for (const Case& c : cases)
    EXPECT_EQ(f_is_feriado(*s, dt(c.at), c.sector), c.want) << c.at << " " << c.sector.value_or("<null>");
}

TEST_F(Calendar, LongPeriodsAndSeveralPeriods) {
  holiday("Obra", "2024-03-01 00:00:00", "2024-04-01 00:00:00", "999");  // 31 days
  try {
    f_is_feriado(*s, dt("2024-03-10 00:00:00"), std::string("LAB"));
    FAIL() << "a period of 31 days is refused";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Feriado com período maior que 30 dias!\r\nObra: 2024-03-01 00:00:00 à 2024-04-01 00:00:00");
  }
  holiday("A", "2024-05-01 00:00:00", "2024-05-01 23:59:59", "999");
  holiday("B", "2024-05-01 00:00:00", "2024-05-02 23:59:59", "LAB");
  EXPECT_EQ(f_is_feriado(*s, dt("2024-05-01 09:00:00"), std::string("LAB")), "Feriado");
  EXPECT_EQ(f_is_feriado(*s, dt("2024-05-02 09:00:00"), std::string("LAB")), "B");
}

TEST_F(Calendar, WorkingDays) {
  // 2024-06-13 is a Thursday.
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-13 15:30:00"), 3), dt("2024-06-18 00:00:00"));
  holiday("Ponte", "2024-06-14 00:00:00", "2024-06-14 23:59:59", "LAB");  // any sector counts
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-13 15:30:00"), 3), dt("2024-06-19 00:00:00"));
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-13 15:30:00"), 0), dt("2024-06-13 00:00:00"));
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-13 15:30:00"), -2), dt("2024-06-11 00:00:00"));
  // A holiday that starts after midnight does not cover the day.
  holiday("Tarde", "2024-06-17 12:00:00", "2024-06-17 18:00:00", "999");
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-13 15:30:00"), 3), dt("2024-06-19 00:00:00"));
  // Long closures push past the first window the function reads.
  holiday("Recesso", "2024-07-01 00:00:00", "2024-07-26 23:59:59", "999");
  EXPECT_EQ(f_calc_prazo_dia_util(*s, dt("2024-06-28 00:00:00"), 2), dt("2024-07-30 00:00:00"));
}

TEST_F(Calendar, WorkingDaysRefuseADatabaseError) {
  exec("DROP TABLE cal");
  EXPECT_THROW(f_calc_prazo_dia_util(*s, dt("2024-06-13 00:00:00"), 3), rt::RuntimeError);
}

TEST_F(Calendar, NoteDueDates) {
  exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_emp_cod, cnv_prazo_vcto_fat, cnv_prazo_vcto_fat_tipo) VALUES "
       "('D10', 'Dia', 1, 10, 'D'), ('F10', 'Fora', 2, 10, 'F'), ('L', 'Livre', 3, 5, 'L'), "
       "('C30', 'Corridos', 4, 30, NULL), ('D31', 'Fim', 5, 31, 'D'), ('E1', 'E', 6, 10, 'D'), ('E2', 'E', 6, 10, 'D')");
  exec("INSERT INTO cft (cft_cnv_cod, cft_dt_envio, cft_dt_envio_fim, cft_dt_venc) VALUES (?, ?, ?, ?)",
       {rt::Value::string("D10"), rt::Value::datetime(dt("2024-05-01 00:00:00")),
        rt::Value::datetime(dt("2024-05-10 23:59:59")), rt::Value::datetime(dt("2024-06-20 00:00:00"))});
  const struct Case {
    const char* cnv;
    int emp;
    const char* base;
    std::optional<const char*> want;
    int days;
  } cases[] = {
      {"D10", 0, "2024-03-09 08:00:00", "2024-03-10 00:00:00", 10},
      {"D10", 0, "2024-03-10 08:00:00", "2024-04-10 00:00:00", 10},
      {"D10", 0, "2024-12-15 08:00:00", "2025-01-10 00:00:00", 10},
      {"F10", 0, "2024-03-09 08:00:00", "2024-04-10 00:00:00", 10},
      {"F10", 0, "2024-11-20 08:00:00", "2025-01-10 00:00:00", 10},
      {"F10", 0, "2024-12-20 08:00:00", "2025-02-10 00:00:00", 10},
      {"L", 0, "2024-03-09 08:00:00", std::nullopt, 5},
      {"C30", 0, "2024-03-09 08:00:00", "2024-04-08 00:00:00", 30},
      {"D10", 0, "2024-05-05 08:00:00", "2024-06-20 00:00:00", 46},  // the billing calendar
      {"D31", 0, "2024-04-30 08:00:00", "2024-04-30 00:00:00", 31},  // April has no 31st: its last day
      {"D31", 0, "2024-03-31 08:00:00", "2024-04-30 00:00:00", 31},
      {"D31", 0, "2024-05-31 08:00:00", "2024-06-30 00:00:00", 31},
      {"999", 6, "2024-03-09 08:00:00", "2024-03-10 00:00:00", 10},  // one distinct term
      {"999", 99, "2024-03-09 08:00:00", "2024-03-09 00:00:00", 0},  // no insurer
      {"XX", 0, "2024-03-09 08:00:00", "2024-03-09 00:00:00", 0},
  };
  for (const Case& c : cases) {
    std::int32_t days = -1;
    const auto got = f_nfs_dt_venc(*s, std::string(c.cnv), c.emp, dt(c.base), days);
    if (c.want) {
      ASSERT_TRUE(got) << c.cnv << " " << c.base;
      EXPECT_EQ(*got, dt(*c.want)) << c.cnv << " " << c.base;
    } else {
      EXPECT_FALSE(got) << c.cnv;
    }
    EXPECT_EQ(days, c.days) << c.cnv << " " << c.base;
  }
}

TEST_F(Calendar, AgesByTheCalendar) {
  const struct Case {
    const char* birth;
    const char* today;
    int years;
  } cases[] = {
      {"2006-06-12", "2024-06-12", 18},  // the 18th birthday
      {"2006-06-13", "2024-06-12", 17},  // 17 years and 364 days (6,574 days: days/365 says 18)
      {"2000-02-29", "2023-02-28", 22},
      {"2000-02-29", "2023-03-01", 23},
      {"2000-02-29", "2024-02-29", 24},
      {"2024-06-12", "2024-06-12", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(age_in_years(*rt::Date::parse(c.birth), *rt::Date::parse(c.today)), c.years) << c.birth << " " << c.today;
  EXPECT_EQ(f_idade(*s, dt("2006-06-12 23:00:00")), 18) << "the session's today, 2024-06-12";
  EXPECT_EQ(f_idade(*s, dt("2006-06-13 00:00:00")), 17);
  EXPECT_FALSE(f_idade(*s, std::nullopt));
}

TEST(CalendarText, LetterDates) {
  EXPECT_EQ(f_data_carta(std::string(""), rt::Date{2024, 3, 5}), "5 de Março de 2024");
  EXPECT_EQ(f_data_carta(std::string("Recife"), rt::Date{2024, 3, 5}), "Recife, 5 de Março de 2024");
  EXPECT_EQ(f_data_carta(std::string("Recife"), rt::Date{2024, 12, 25}), "Recife, 25 de Dezembro de 2024");
  EXPECT_EQ(f_data_carta(std::nullopt, rt::Date{2024, 3, 5}), "");
  EXPECT_EQ(f_data_carta(std::string("Recife"), std::nullopt), "");
}

TEST_F(Calendar, ClassRewriteOfTheBilledItems) {
  auto ds = s->create_as<u_ds_print>("u_ds_print");
  ASSERT_TRUE(f_tratar_ds_proc_fatura(*s, ds));
  EXPECT_TRUE(ds->i_sreplace.empty()) << "unset: no replacement";
  setting("FATURE", "NFS_CFO_E", "'0101'");
  ASSERT_TRUE(f_tratar_ds_proc_fatura(*s, ds));
  EXPECT_EQ(ds->i_sreplace, (std::vector<std::string>{"ctf.ctf_cfo_cod ,", "CTF.CTF_CFO_COD ,",
                                                       "\"ctf\".\"ctf_cfo_cod\" ,", "\"CTF\".\"CTF_CFO_COD\" ,"}));
  EXPECT_EQ(ds->i_sreplaceby, std::vector<std::string>(4, "'0101', "));
  EXPECT_EQ(ds->i_nqtde, std::vector<std::int32_t>(4, 10));
}

TEST_F(Calendar, ReplacementsApplyToTheNextRetrievalOnly) {
  exec("ALTER TABLE ctf ADD COLUMN ctf_x INTEGER");
  exec("INSERT INTO ctf (ctf_cod, ctf_cfo_cod, ctf_x) VALUES ('1', 'A', 1), ('2', 'B', 2)");
  std::shared_ptr<u_ds_print> ds;
  ASSERT_EQ(f_create_datastore(*s, ds, "SELECT ctf.ctf_cfo_cod , ctf.ctf_x FROM ctf ORDER BY ctf.ctf_x"), "");
  ds->uof_replace("ctf.ctf_cfo_cod ,", "'Z' ,", 10);
  ASSERT_EQ(ds->retrieve(), 2);
  EXPECT_EQ(ds->engine().get_item_string(1, 1).value_or(""), "Z");
  ASSERT_EQ(ds->retrieve(), 2);
  EXPECT_EQ(ds->engine().get_item_string(1, 1).value_or(""), "A") << "the pairs are used once";
}

}  // namespace
}  // namespace quorin
