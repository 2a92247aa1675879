// Tests of the group and layout operations of the DataStore (GroupCalc, FindGroupChange,
// SetPosition, SetDetailHeight), of groups by computed fields and of the aggregates over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

using rt::Value;

// Orders by region and city; group 1 by region, group 2 by a computed field (the city's first
// letter), group 3 by two columns.
constexpr const char* sales_source = R"src(release 10;
datawindow(units=0 processing=0)
header(height=80)
detail(height=64)
summary(height=0)
footer(height=0)
table(column=(type=long name=id dbname="s.id")
 column=(type=char(10) name=region dbname="s.region")
 column=(type=char(20) name=city dbname="s.city")
 column=(type=decimal(2) name=amount dbname="s.amount")
 retrieve="SELECT id, region, city, amount FROM s")
group(level=1 header.height=60 trailer.height=60 by=("region" ))
group(level=2 header.height=0 trailer.height=0 by=("c_letter" ))
group(level=3 header.height=0 trailer.height=0 by=("region" "city" ))
text(band=header name=t_title text="Sales")
column(band=detail id=1 name=id)
column(band=detail id=4 name=amount)
compute(band=detail name=c_letter expression="left(city, 1)")
compute(band=detail name=c_running expression="cumulativesum(amount for group 1)")
compute(band=detail name=c_all expression="cumulativeSum(amount for all)")
)src";

class DwGroups : public ::testing::Test {
 protected:
  DwGroups() : ds(model_of(sales_source)) {
    // Rows: 1 N Natal 10 | 2 N Natal 20 | 3 N Recife 5 | 4 S Santos 1 | 5 S Sorocaba 2 | 6 S Sorocaba 4
    const struct {
      const char* region;
      const char* city;
      const char* amount;
    } rows[] = {{"N", "Natal", "10"},  {"N", "Natal", "20"},    {"N", "Recife", "5"},
                {"S", "Santos", "1"},  {"S", "Sorocaba", "2"}, {"S", "Sorocaba", "4"}};
    long id = 0;
    for (const auto& r : rows)
      EXPECT_GT(ds.append_retrieved_row({Value::long_(static_cast<std::int32_t>(++id)),
                                         Value::string(r.region), Value::string(r.city),
                                         Value::decimal(*rt::Decimal::parse(r.amount))}),
                0)
          << ds.last_error();
  }
  DataStore ds;
};

TEST_F(DwGroups, FindGroupChangeWalksTheBreaksOfEachLevel) {
  // Level 1 (region): 1, 4. Level 2 (first letter of the city, a computed field): N N R | S S S
  // gives 1, 3, 4. Level 3 (region and city): 1, 3, 4, 5.
  const std::vector<std::vector<long>> breaks = {{1, 4}, {1, 3, 4}, {1, 3, 4, 5}};
  for (int level = 1; level <= 3; ++level) {
    std::vector<long> found;
    for (long r = ds.find_group_change(1, level); r > 0; r = ds.find_group_change(r + 1, level))
      found.push_back(r);
    EXPECT_EQ(found, breaks[level - 1]) << "level " << level;
  }
  struct Case {
    long row;
    int level;
    long expected;
    const char* what;
  };
  const Case cases[] = {
      {0, 1, 1, "row 0 starts at the first row"},
      {2, 1, 4, "from inside a group: the next break"},
      {4, 1, 4, "a row that starts a group is its own break"},
      {5, 1, 0, "no break after the last group's start"},
      {99, 1, 0, "past the last row"},
      {-1, 1, -1, "a negative row"},
      {1, 4, -1, "no group of that level"},
      {1, 0, -1, "level 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ds.find_group_change(c.row, c.level), c.expected) << c.what;
  // After a change of the data the breaks follow it (GroupCalc has nothing stale to redo).
  ASSERT_EQ(ds.set_item(4, "region", Value::string("N")), 1);
  EXPECT_EQ(ds.group_calc(), 1);
  EXPECT_EQ(ds.find_group_change(2, 1), 5);
  DataStore empty;
  EXPECT_EQ(empty.group_calc(), -1) << "no object";
}

TEST_F(DwGroups, AggregatesOverGroupsOfComputedFields) {
  struct Case {
    long row;
    const char* group1;    // sum for group 1
    const char* group2;    // sum for group 2 (by a computed field)
    const char* running1;  // c_running
    const char* running;   // c_all
  };
  const Case cases[] = {
      {1, "35", "30", "10", "10"}, {2, "35", "30", "30", "30"}, {3, "35", "5", "35", "35"},
      {4, "7", "7", "1", "36"},    {5, "7", "7", "3", "38"},    {6, "7", "7", "7", "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.evaluate("sum(amount for group 1)", c.row)->to_string(), c.group1) << c.row;
    EXPECT_EQ(ds.evaluate("sum(amount for group 2)", c.row)->to_string(), c.group2) << c.row;
    EXPECT_EQ(ds.computed_value("c_running", c.row).to_string(), c.running1) << c.row;
    EXPECT_EQ(ds.computed_value("c_all", c.row).to_string(), c.running) << c.row;
  }
  // In a filter over all rows the running totals come from one pass.
  ASSERT_EQ(ds.set_filter("c_running > 5"), 1);
  ASSERT_EQ(ds.filter(), 1) << ds.last_error();
  EXPECT_EQ(ds.row_count(), 4) << "rows 1 (10), 2 (30), 3 (35) and 6 (7)";
}

// A group by a computed field that sums over that same group has no answer: it fails cleanly.
TEST(DwGroupsCycle, AGroupByAFieldOfItsOwnSumFails) {
  DataStore ds(model_of(R"src(release 10;
datawindow(units=0 processing=0)
table(column=(type=long name=id dbname="s.id"))
group(level=1 header.height=0 trailer.height=0 by=("c_total" ))
compute(band=detail name=c_total expression="sum(id for group 1)")
)src"));
  for (int i = 1; i <= 3; ++i) ASSERT_GT(ds.append_retrieved_row({Value::long_(i)}), 0);
  EXPECT_FALSE(ds.evaluate("c_total", 1));
  EXPECT_FALSE(ds.last_error().empty());
  EXPECT_EQ(ds.find_group_change(1, 1), -1);
  EXPECT_NE(ds.last_error().find("FindGroupChange"), std::string::npos) << ds.last_error();
}

TEST_F(DwGroups, SetPositionMovesControlsBetweenBandsAndToTheFront) {
  EXPECT_EQ(ds.set_position("amount", "summary", false), 1);
  EXPECT_EQ(ds.model().control("amount")->band(), "summary");
  EXPECT_EQ(ds.describe("amount.band"), "summary");
  EXPECT_EQ(ds.set_position("AMOUNT", "Trailer.1", true), 1) << "names in any case";
  EXPECT_EQ(ds.model().control("amount")->band(), "trailer.1");
  EXPECT_EQ(ds.model().controls.back().name, "amount") << "drawn last: in front";
  EXPECT_EQ(ds.set_position("t_title", "", true), 1) << "no band: only the order changes";
  EXPECT_EQ(ds.model().control("t_title")->band(), "header");
  EXPECT_EQ(ds.model().controls.back().name, "t_title");
  EXPECT_EQ(ds.set_position("id", "foreground", false), 1) << "a layer";
  EXPECT_EQ(ds.model().control("id")->band(), "foreground");
  const struct {
    const char* control;
    const char* band;
  } refused[] = {{"nosuch", "detail"}, {"id", "middle"}, {"id", "header.4"},
                 {"id", "trailer.x"},  {"id", "header."}, {"", "detail"}};
  for (const auto& r : refused) {
    const auto before = ds.model().controls;
    EXPECT_EQ(ds.set_position(r.control, r.band, true), -1) << r.control << " " << r.band;
    EXPECT_FALSE(ds.last_error().empty());
    EXPECT_EQ(ds.model().controls, before) << "a refusal changes nothing";
  }
  // The object prints and reads back with the moved controls.
  auto again = parse_model(ds.model().print());
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(again.model->control("amount")->band(), "trailer.1");
}

TEST_F(DwGroups, SetDetailHeightPerRow) {
  EXPECT_EQ(ds.detail_height(1), 64) << "the band's height";
  EXPECT_EQ(ds.set_detail_height(2, 3, 0), 1);
  EXPECT_EQ(ds.set_detail_height(6, 6, 120), 1);
  const long expected[] = {64, 0, 0, 64, 64, 120};
  for (long r = 1; r <= 6; ++r) EXPECT_EQ(ds.detail_height(r), expected[r - 1]) << r;
  // The height goes with its row through a sort.
  ASSERT_EQ(ds.set_sort("id D"), 1);
  ASSERT_EQ(ds.sort(), 1);
  EXPECT_EQ(ds.detail_height(1), 120);
  struct Case {
    long start, end, height;
  };
  for (const Case& c : {Case{0, 1, 10}, Case{3, 2, 10}, Case{1, 7, 10}, Case{1, 1, -1}})
    EXPECT_EQ(ds.set_detail_height(c.start, c.end, c.height), -1)
        << c.start << ".." << c.end << " " << c.height;
  EXPECT_EQ(ds.detail_height(7), -1) << "no such row";
}

}  // namespace
}  // namespace platform::dw
