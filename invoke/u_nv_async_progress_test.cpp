// Tests of the progress file: every operation with and without a file name, the progress text
// and its percentage, items replaced in place, a fresh object replacing an earlier file, the
// results of uof_finish with the bag, names that are no file name refused, whole-file writes,
// and f_laudo_engine.
#include "invoke/u_nv_async_progress.h"

#include <sys/stat.h>

#include <functional>

#include "base/u_nv_app.h"
#include "invoke/f_laudo_engine.h"
#include "invoke/invoke_test_support.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

using testing::Items;
namespace fs = std::filesystem;

class Progress : public testing::InvokeSession {
 protected:
  std::shared_ptr<u_nv_async_progress> make(const std::string& file) {
    u_nv_app(*session).uof_set_file_async(file);
    return session->make<u_nv_async_progress>();
  }
};

TEST_F(Progress, EachOperationWithAndWithoutAFileName) {
  using P = u_nv_async_progress;
  constexpr std::int32_t none = -99;  // the operation answers nothing
  struct Case {
    const char* what;
    std::function<std::int32_t(P&)> op;
    std::int32_t written;  // the answer with a file name (none: no answer)
    Items items;           // the file afterwards; empty: no file
  };
  const Case cases[] = {
      {"uof_progresso with a total", [](P& p) { p.uof_progresso(20, 5, ""); return none; }, none,
       {{"status", "1"}, {"msg", "Aguarde... Exportando 25.0%"}}},
      {"uof_progresso (0, 0, empty)", [](P& p) { p.uof_progresso(0, 0, ""); return none; }, none,
       {{"status", "1"}, {"msg", "Aguarde... Exportando "}}},
      {"uof_change_msg", [](P& p) { return p.uof_change_msg("Lendo"); }, 1, {{"status", "1"}, {"msg", "Lendo"}}},
      {"uof_set_dado", [](P& p) { return p.uof_set_dado("linhas", "7"); }, 1, {{"status", "1"}, {"linhas", "7"}}},
      {"uof_abort", [](P& p) { return p.uof_abort("Falhou a exportação"); }, 1,
       {{"status", "-1"}, {"erro", "Falhou a exportação"}}},
      {"uof_finish", [](P& p) { return p.uof_finish(); }, 1, {{"status", "0"}}},
      {"uof_finally_file_log", [](P& p) { p.uof_finally_file_log(); return none; }, none,
       {{"status", "1"}, {"file_log", "1"}}},
      {"uof_build_file", [](P& p) { return p.uof_build_file(); }, 1, {{"status", "1"}}},
      {"uof_set_feedback_file", [](P& p) { p.uof_set_feedback_file("x"); return none; }, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(temp("run.progress.xml"));
    auto outside = make("");
    EXPECT_EQ(c.op(*outside), c.written == none ? none : 0);
    EXPECT_TRUE(fs::is_empty(drive() / "quorin" / "temp")) << "nothing is written outside the worker";
    auto inside = make("run.progress.xml");
    EXPECT_EQ(c.op(*inside), c.written);
    if (c.items.empty()) {
      EXPECT_FALSE(fs::exists(temp("run.progress.xml")));
    } else {
      EXPECT_EQ(file_items("run.progress.xml"), c.items);
    }
  }
}

TEST_F(Progress, PercentageHasOneDecimalRoundedHalfAwayFromZero) {
  struct Case {
    std::int32_t total, done;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {20, 5, "", "Aguarde... Exportando 25.0%"},
      {3, 1, "Lote ", "Lote 33.3%"},
      {3, 2, "Lote ", "Lote 66.7%"},
      {2000, 1, "x", "x0.1%"},     // 0.05 rounds away from zero
      {1, 3, "x", "x300.0%"},
      {-4, 1, "x", "x-25.0%"},
      {0, 7, "so o texto", "so o texto"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u_nv_async_progress::progress_text(c.total, c.done, c.text), c.expected) << c.total << "/" << c.done;
}

TEST_F(Progress, ItemsAreReplacedInPlaceAndAFreshObjectReplacesAnEarlierFile) {
  auto first = make("run.progress.xml");
  EXPECT_EQ(first->uof_change_msg("um"), 1);
  EXPECT_EQ(first->uof_set_dado("Etapa", "a"), 1);
  EXPECT_EQ(first->uof_change_msg("dois"), 1);
  EXPECT_EQ(first->uof_set_dado("ETAPA", "b"), 1);
  // The message list keeps the item where its name first appeared, under the last spelling.
  EXPECT_EQ(file_items("run.progress.xml"), (Items{{"status", "1"}, {"msg", "dois"}, {"ETAPA", "b"}}));
  auto second = make("run.progress.xml");
  EXPECT_EQ(second->uof_abort("parou"), 1);
  EXPECT_EQ(file_items("run.progress.xml"), (Items{{"status", "-1"}, {"erro", "parou"}}));
}

TEST_F(Progress, FinishWithTheResultsSavesTheBagWithStatusZero) {
  auto outside = make("");
  auto bag = session->make<nv_array_assoc>();
  bag->add(std::string("total"), std::string("12"));
  EXPECT_EQ(outside->uof_finish(bag), 0);
  EXPECT_EQ(bag->count(), 1) << "the bag is untouched outside the worker";

  auto progress = make("run.progress.xml");
  EXPECT_EQ(progress->uof_change_msg("trabalhando"), 1);
  EXPECT_EQ(progress->uof_finish(bag), 1);
  EXPECT_EQ(file_items("run.progress.xml"), (Items{{"total", "12"}, {"status", "0"}}));
}

TEST_F(Progress, ANameThatIsNoFileNameIsRefusedAndNothingIsWrittenOutsideTheFolder) {
  for (const char* name : {"../fora.xml", "sub/x.xml", "..\\fora.xml", "..", "c:x.xml"}) {
    SCOPED_TRACE(name);
    auto progress = make(name);
    EXPECT_EQ(progress->uof_change_msg("x"), -1);
    EXPECT_EQ(progress->uof_finish(session->make<nv_array_assoc>()), -1);
  }
  EXPECT_FALSE(fs::exists(drive() / "quorin" / "fora.xml"));
  EXPECT_TRUE(fs::is_empty(drive() / "quorin" / "temp"));
}

TEST_F(Progress, AWriteReplacesTheWholeFileAndANewFileIsTheUsersAlone) {
  auto progress = make("run.progress.xml");
  ASSERT_EQ(progress->uof_change_msg("um"), 1);
  struct stat st {};
  ASSERT_EQ(::stat(temp("run.progress.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const ino_t first = st.st_ino;
  ASSERT_EQ(progress->uof_change_msg("dois"), 1);
  ASSERT_EQ(::stat(temp("run.progress.xml").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, first) << "a new file is renamed into place";
  // No temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive() / "quorin" / "temp"), fs::directory_iterator()), 1);
}

TEST_F(Progress, ReportEngineSetting) {
  EXPECT_EQ(f_laudo_engine(*session), "9");
  platform::win::testing::write_bytes(drive() / "quorin" / "quorin.ini", "[WEB]\nLDO_ENGINE=19\n");
  EXPECT_EQ(f_laudo_engine(*session), "19");
  platform::win::testing::write_bytes(drive() / "quorin" / "quorin.ini", "[WEB]\nLDO_ENGINE=\n");
  EXPECT_EQ(f_laudo_engine(*session), "9");
}

}  // namespace
}  // namespace quorin
