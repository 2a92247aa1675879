// Tests of the state blobs: full state and changes round-trip every buffer, row and item status
// and value kind; truncated, damaged, foreign and wrong-version blobs are refused and leave the
// target as it was; changes move between two DataStores with the documented conflict rule.
#include "platform/dw/datastore.h"
#include "platform/dw/state_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::dw {
namespace {

using rt::Value;
using S = ItemStatus;

constexpr const char* every_kind = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(20) update=yes name=txt dbname="t.txt")
 column=(type=decimal(2) update=yes name=amount dbname="t.amount")
 column=(type=number name=num dbname="t.num")
 column=(type=date name=d dbname="t.d")
 column=(type=datetime name=dt dbname="t.dt")
 column=(type=time name=tm dbname="t.tm")
 column=(type=int name=i dbname="t.i")
 column=(type=ulong name=ul dbname="t.ul")
 column=(type=longlong name=ll dbname="t.ll")
 column=(type=real name=r dbname="t.r")
 column=(type=double name=dbl dbname="t.dbl")
 column=(type=blob name=b dbname="t.b")
 retrieve="SELECT id, txt, amount, num, d, dt, tm, i, ul, ll, r, dbl, b FROM t" update="t")
)src";

constexpr const char* small_object = R"src(release 10;
table(column=(type=long key=yes name=id dbname="t.id")
 column=(type=char(10) update=yes name=txt dbname="t.txt")
 retrieve="SELECT id, txt FROM t" update="t")
)src";

Model model(const char* src) {
  auto r = parse_model(src);
  EXPECT_TRUE(r) << r.error;
  return r ? *r.model : Model{};
}

rt::Decimal dec(const char* s) { return *rt::Decimal::parse(s); }

std::vector<Value> full_row(std::int32_t id) {
  return {Value::long_(id),
          Value::string("it's \"quoted\"\ttab ~ é"),
          Value::decimal(dec("-12345.67")),
          Value::decimal(dec("1234567890123456.789012345678")),
          Value::date(rt::Date{2024, 2, 29}),
          Value::datetime(rt::DateTime{rt::Date{1999, 12, 31}, rt::Time{23, 59, 59, 999999}}),
          Value::time(rt::Time{0, 0, 1, 1}),
          Value::integer(-32768),
          Value::ulong(4000000000u),
          Value::longlong(-9000000000000000000ll),
          Value::real(1.5f),
          Value::double_(0.1),
          Value::blob({0, 1, 255, 0})};
}

std::vector<Value> null_row(std::int32_t id) {
  std::vector<Value> v{Value::long_(id)};
  for (rt::Kind k : {rt::Kind::String, rt::Kind::Decimal, rt::Kind::Decimal, rt::Kind::Date,
                     rt::Kind::DateTime, rt::Kind::Time, rt::Kind::Integer, rt::Kind::ULong,
                     rt::Kind::LongLong, rt::Kind::Real, rt::Kind::Double, rt::Kind::Blob})
    v.push_back(Value::null(k));
  return v;
}

// Everything the blobs must carry, compared exactly: per buffer, every row's status and every
// item's status, current and original value (kind and contents), plus the cursor.
struct Snapshot {
  std::string source;
  long row = 0;
  int column = 0;
  std::vector<std::vector<Value>> values;
  std::vector<std::vector<int>> statuses;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(DataStore& ds) {
  Snapshot s;
  s.source = ds.model().print();
  s.row = ds.get_row();
  s.column = ds.get_column();
  const int n = static_cast<int>(ds.model().column_count());
  for (Buffer b : {Buffer::Primary, Buffer::Filter, Buffer::Delete}) {
    for (long r = 1; r <= ds.row_count(b); ++r) {
      std::vector<Value> v;
      std::vector<int> st{static_cast<int>(b), static_cast<int>(*ds.get_item_status(r, 0, b))};
      for (int c = 1; c <= n; ++c) {
        v.push_back(ds.get_item(r, c, b));
        v.push_back(ds.get_item(r, c, b, true));
        st.push_back(static_cast<int>(*ds.get_item_status(r, c, b)));
      }
      s.values.push_back(std::move(v));
      s.statuses.push_back(std::move(st));
    }
  }
  return s;
}

// A store with rows of every status in every buffer: retrieved rows (one all null), one
// changed, one deleted, one filtered out, one new and one new and changed.
void fill(DataStore& ds) {
  for (std::int32_t id = 1; id <= 5; ++id)
    ASSERT_EQ(ds.append_retrieved_row(id == 4 ? null_row(id) : full_row(id)), id);
  ASSERT_EQ(ds.set_item(2, "txt", Value::string("changed")), 1);
  ASSERT_EQ(ds.set_item(2, "amount", Value::null(rt::Kind::Decimal)), 1);
  ASSERT_EQ(ds.set_item(4, "dt", Value::datetime(rt::DateTime{rt::Date{2001, 1, 2}, rt::Time{3, 4, 5, 6}})), 1);
  ASSERT_EQ(ds.delete_row(3), 1);
  ASSERT_EQ(ds.set_item(1, "txt", Value::string("deleted after a change")), 1);
  ASSERT_EQ(ds.delete_row(1), 1);
  ASSERT_EQ(ds.insert_row(0), 4);  // New!
  ASSERT_EQ(ds.insert_row(0), 5);
  ASSERT_EQ(ds.set_item(5, "id", Value::long_(99)), 1);  // NewModified!
  ASSERT_EQ(ds.set_filter("isnull(id) or id <> 5"), 1);
  ASSERT_EQ(ds.filter(), 1);
  ASSERT_EQ(ds.set_row(2), 1);
  ASSERT_EQ(ds.set_column("amount"), 1);
  ASSERT_EQ(ds.row_count(), 4);
  ASSERT_EQ(ds.filtered_count(), 1);
  ASSERT_EQ(ds.deleted_count(), 2);
}

// Writes a new length and checksum over a changed payload, so that the field checks behind them
// are reached.
void reseal(rt::Blob& b) {
  if (b.size() < 15) return;
  const auto length = static_cast<std::uint32_t>(b.size() - 15);
  for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  const std::uint32_t crc = crc32_of(std::span<const std::uint8_t>(b).subspan(15));
  for (int i = 0; i < 4; ++i) b[11 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(DwState, Crc32MatchesTheStandardCheckValue) {
  const std::string s = "123456789";
  EXPECT_EQ(crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())), 0xCBF43926u);
}

TEST(DwState, FullStateRoundTripsEveryBufferStatusAndKind) {
  DataStore a(model(every_kind));
  fill(a);
  const Snapshot before = snapshot(a);
  rt::Blob blob;
  ASSERT_EQ(a.get_full_state(blob), 7) << a.last_error();

  // Into an empty store: the object comes with the blob.
  DataStore empty;
  ASSERT_EQ(empty.set_full_state(blob), 3) << empty.last_error();
  EXPECT_EQ(snapshot(empty), before);
  EXPECT_EQ(empty.model(), a.model());
  EXPECT_EQ(empty.get_item_string(2, "txt"), std::nullopt);  // the row of nulls
  EXPECT_EQ(empty.get_item_number(1, "amount"), std::nullopt);
  EXPECT_EQ(empty.get_item_number(1, "amount", Buffer::Primary, true), dec("-12345.67"));

  // Into a store of the same object with other rows: they are replaced.
  DataStore other(model(every_kind));
  ASSERT_EQ(other.append_retrieved_row(full_row(42)), 1);
  ASSERT_EQ(other.set_full_state(blob), 1) << other.last_error();
  EXPECT_EQ(snapshot(other), before);

  // The restored store behaves as the original: its update view and its next blob are the same.
  EXPECT_EQ(other.get_next_modified(0, Buffer::Primary), a.get_next_modified(0, Buffer::Primary));
  EXPECT_EQ(other.modified_count(), a.modified_count());
  rt::Blob again;
  ASSERT_EQ(other.get_full_state(again), 7);
  EXPECT_EQ(again, blob);
}

TEST(DwState, RefusedBlobsLeaveTheTargetUnchanged) {
  DataStore source(model(every_kind));
  fill(source);
  rt::Blob good;
  ASSERT_GT(source.get_full_state(good), 0);
  rt::Blob changes;
  ASSERT_GT(source.get_changes(changes), 0);
  DataStore foreign(model(small_object));
  ASSERT_EQ(foreign.append_retrieved_row({Value::long_(1), Value::string("x")}), 1);
  rt::Blob foreign_blob;
  ASSERT_EQ(foreign.get_full_state(foreign_blob), 1);

  auto with = [&](auto change) {
    rt::Blob b = good;
    change(b);
    return b;
  };
  struct Case {
    rt::Blob blob;
    const char* error_part;
    const char* what;
  };
  const Case cases[] = {
      {{}, "too short", "empty"},
      {rt::Blob(good.begin(), good.begin() + 10), "too short", "header cut"},
      {rt::Blob(good.begin(), good.end() - 1), "length", "last byte cut"},
      {with([](rt::Blob& b) { b[0] = 'X'; }), "not a state blob", "magic"},
      {with([](rt::Blob& b) { b[5] = 2; }), "version 2", "newer version"},
      {with([](rt::Blob& b) { b[b.size() / 2] ^= 0x40; }), "checksum", "payload byte"},
      {with([](rt::Blob& b) { b.push_back(0); }), "length", "byte appended"},
      {with([](rt::Blob& b) { b.push_back(0); reseal(b); }), "after the last row", "trailing byte sealed"},
      {foreign_blob, "another DataWindow object", "blob of another object"},
      {changes, "holds changes", "a change blob"},
  };
  for (const Case& c : cases) {
    DataStore target(model(every_kind));
    fill(target);
    ASSERT_EQ(target.set_item(1, "txt", Value::string("target's own")), 1);
    const Snapshot before = snapshot(target);
    EXPECT_EQ(target.set_full_state(c.blob), -1) << c.what;
    EXPECT_NE(target.last_error().find(c.error_part), std::string::npos) << c.what << ": " << target.last_error();
    EXPECT_EQ(snapshot(target), before) << c.what;
  }
}

// A blob is outside input: one whose object carries other SQL than the target's (a forged
// retrieve or update table) must not replace it; the filter and sort are state and may differ.
TEST(DwState, BlobsMayNotChangeTheSqlOfTheObject) {
  DataStore source(model(small_object));
  ASSERT_EQ(source.append_retrieved_row({Value::long_(1), Value::string("a")}), 1);
  rt::Blob good;
  ASSERT_EQ(source.get_full_state(good), 1);
  auto forged = [&](const std::string& from, const std::string& to) {
    StateImage img;
    std::string error;
    EXPECT_TRUE(decode_state(good, img, error)) << error;
    const auto at = img.source.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) img.source.replace(at, from.size(), to);
    return encode_state(img);
  };
  struct Case {
    rt::Blob blob;
    int result;
    const char* what;
  };
  const Case cases[] = {
      {forged("FROM t", "FROM secrets"), -1, "other retrieve statement"},
      {forged("update=\"t\"", "update=\"audit\""), -1, "other update table"},
      {forged("update=yes", "update=no"), -1, "other updatable columns"},
      {forged("retrieve=", "filter=\"id > 0\" retrieve="), 1, "a filter"},
  };
  for (const Case& c : cases) {
    DataStore target(model(small_object));
    ASSERT_EQ(target.append_retrieved_row({Value::long_(9), Value::string("mine")}), 1);
    const Snapshot before = snapshot(target);
    EXPECT_EQ(target.set_full_state(c.blob), c.result) << c.what << ": " << target.last_error();
    if (c.result < 0) {
      EXPECT_EQ(snapshot(target), before) << c.what;
    }
  }
  // Without an object of its own a store takes the blob's, as the engine does.
  DataStore empty;
  EXPECT_EQ(empty.set_full_state(forged("FROM t", "FROM t2")), 3);
  EXPECT_EQ(empty.model().table.select(), "SELECT id, txt FROM t2");

  DataStore none;
  rt::Blob b;
  EXPECT_EQ(none.get_full_state(b), -1);
  EXPECT_EQ(none.get_changes(b), -1);
}

TEST(DwState, EveryTruncationAndSingleByteCorruptionIsRefused) {
  DataStore source(model(small_object));
  ASSERT_EQ(source.append_retrieved_row({Value::long_(1), Value::string("ab")}), 1);
  ASSERT_EQ(source.append_retrieved_row({Value::long_(2), Value::null(rt::Kind::String)}), 2);
  ASSERT_EQ(source.set_item(1, "txt", Value::string("cd")), 1);
  ASSERT_EQ(source.delete_row(2), 1);
  rt::Blob good;
  ASSERT_EQ(source.get_full_state(good), 2);

  DataStore target(model(small_object));
  ASSERT_EQ(target.append_retrieved_row({Value::long_(7), Value::string("mine")}), 1);
  const Snapshot before = snapshot(target);
  auto refused = [&](const rt::Blob& b, const std::string& what) {
    EXPECT_EQ(target.set_full_state(b), -1) << what;
    EXPECT_FALSE(target.last_error().empty()) << what;
    EXPECT_EQ(snapshot(target), before) << what;
  };
  for (std::size_t n = 0; n < good.size(); ++n) refused(rt::Blob(good.begin(), good.begin() + n), "cut to " + std::to_string(n));
  for (std::size_t i = 0; i < good.size(); ++i)
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      rt::Blob b = good;
      b[i] ^= mask;
      refused(b, "byte " + std::to_string(i) + " ^ " + std::to_string(mask));
    }

  // With the checksum made right again, the field checks decide: each blob is refused without
  // a change, or (a byte inside a value) accepted as a consistent state that round-trips.
  int accepted = 0;
  for (std::size_t i = 15; i < good.size(); ++i)
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      rt::Blob b = good;
      b[i] ^= mask;
      reseal(b);
      DataStore t(model(small_object));
      ASSERT_EQ(t.append_retrieved_row({Value::long_(7), Value::string("mine")}), 1);
      const Snapshot mine = snapshot(t);
      const int r = t.set_full_state(b);
      if (r == -1) {
        EXPECT_EQ(snapshot(t), mine) << "byte " << i;
        continue;
      }
      ASSERT_EQ(r, 1);
      ++accepted;
      rt::Blob again;
      ASSERT_GE(t.get_full_state(again), 0) << "byte " << i;
      DataStore u;
      EXPECT_EQ(u.set_full_state(again), 3) << "byte " << i << ": " << u.last_error();
    }
  EXPECT_GT(accepted, 0);  // value bytes (ids, text characters) do change without harm
}

TEST(DwState, ChangesMoveBetweenTwoStores) {
  DataStore a(model(every_kind)), b(model(every_kind));
  for (DataStore* ds : {&a, &b})
    for (std::int32_t id = 1; id <= 4; ++id) ASSERT_EQ(ds->append_retrieved_row(full_row(id)), id);

  rt::Blob none;
  EXPECT_EQ(a.get_changes(none), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(b.set_changes(none), -1);

  ASSERT_EQ(a.set_item(2, "txt", Value::string("new text")), 1);
  ASSERT_EQ(a.set_item(2, "dt", Value::null(rt::Kind::DateTime)), 1);
  ASSERT_EQ(a.delete_row(3), 1);
  ASSERT_EQ(a.insert_row(0), 4);
  ASSERT_EQ(a.set_item(4, "id", Value::long_(10)), 1);
  ASSERT_EQ(a.set_item(4, "amount", Value::decimal(dec("0.01"))), 1);
  ASSERT_EQ(a.insert_row(0), 5);  // New!, no values yet

  rt::Blob changes;
  ASSERT_EQ(a.get_changes(changes), 4) << a.last_error();
  ASSERT_EQ(b.set_changes(changes), 1) << b.last_error();
  EXPECT_EQ(snapshot(b).values, snapshot(a).values);
  EXPECT_EQ(snapshot(b).statuses, snapshot(a).statuses);
  EXPECT_EQ(b.get_item_string(2, "txt", Buffer::Primary, true), "it's \"quoted\"\ttab ~ é");

  // The same blob again: row 2 of b no longer holds the values the change started from.
  const Snapshot applied = snapshot(b);
  EXPECT_EQ(b.set_changes(changes), -2);
  EXPECT_EQ(snapshot(b), applied);
}

TEST(DwState, ChangesFindTheirRowsByKeyInThePrimaryAndFilterBuffers) {
  DataStore a(model(small_object)), b(model(small_object));
  for (DataStore* ds : {&a, &b})
    for (std::int32_t id = 1; id <= 500; ++id)
      ASSERT_EQ(ds->append_retrieved_row({Value::long_(id), Value::string("row " + std::to_string(id))}), id);
  for (long r = 7; r <= 500; r += 7) ASSERT_EQ(a.set_item(r, "txt", Value::string("changed")), 1);
  ASSERT_EQ(b.set_filter("mod(id, 2) = 0"), 1);  // half of b's rows are in its filter buffer
  ASSERT_EQ(b.filter(), 1);
  ASSERT_EQ(b.filtered_count(), 250);
  rt::Blob changes;
  ASSERT_EQ(a.get_changes(changes), 71);
  ASSERT_EQ(b.set_changes(changes), 1) << b.last_error();
  EXPECT_EQ(b.modified_count(), 71);
  for (Buffer buf : {Buffer::Primary, Buffer::Filter})
    for (long r = 1; r <= b.row_count(buf); ++r) {
      const std::int32_t id = b.get_item(r, "id", buf).as_long();
      EXPECT_EQ(*b.get_item_string(r, "txt", buf), id % 7 == 0 ? "changed" : "row " + std::to_string(id)) << id;
      EXPECT_EQ(*b.get_item_string(r, "txt", buf, true), "row " + std::to_string(id)) << id;
    }
}

TEST(DwState, ConflictsFailWholeOrApplyInPart) {
  auto make = [](DataStore& ds) {
    for (std::int32_t id = 1; id <= 3; ++id) ASSERT_EQ(ds.append_retrieved_row(full_row(id)), id);
  };
  DataStore a(model(every_kind));
  make(a);
  ASSERT_EQ(a.set_item(1, "txt", Value::string("from a")), 1);
  ASSERT_EQ(a.set_item(2, "txt", Value::string("from a")), 1);
  rt::Blob changes;
  ASSERT_EQ(a.get_changes(changes), 2);

  struct Case {
    DataStore::ConflictResolution resolution;
    int result;
    const char* row1;  // txt of row 1 afterwards
    const char* row2;
    const char* what;
  };
  const Case cases[] = {
      {DataStore::ConflictResolution::FailOnAnyConflict, -2, "from a", "from b", "nothing applied"},
      {DataStore::ConflictResolution::AllowPartialChanges, 2, "from a", "from b", "row 1 applied"},
  };
  for (const Case& c : cases) {
    DataStore b(model(every_kind));
    make(b);
    ASSERT_EQ(b.set_item(2, "txt", Value::string("from b")), 1);  // b changed row 2 itself
    const Snapshot before = snapshot(b);
    EXPECT_EQ(b.set_changes(changes, c.resolution), c.result) << c.what;
    EXPECT_FALSE(c.result == -2 && b.last_error().empty());
    if (c.result == -2) {
      EXPECT_EQ(snapshot(b), before) << c.what;
      continue;
    }
    EXPECT_EQ(b.get_item_string(1, "txt"), c.row1) << c.what;
    EXPECT_EQ(b.get_item_string(2, "txt"), c.row2) << c.what;
  }

  // A row whose key is not in the target is a conflict as well.
  DataStore missing(model(every_kind));
  ASSERT_EQ(missing.append_retrieved_row(full_row(1)), 1);
  EXPECT_EQ(missing.set_changes(changes), -2);
  EXPECT_EQ(missing.get_item_string(1, "txt"), "it's \"quoted\"\ttab ~ é");
}

TEST(DwState, ChangeBlobsAreRefusedForOtherObjectsAndDamage) {
  DataStore a(model(every_kind));
  ASSERT_EQ(a.append_retrieved_row(full_row(1)), 1);
  ASSERT_EQ(a.set_item(1, "txt", Value::string("x")), 1);
  rt::Blob changes, full;
  ASSERT_EQ(a.get_changes(changes), 1);
  ASSERT_EQ(a.get_full_state(full), 1);

  DataStore other(model(small_object));
  ASSERT_EQ(other.append_retrieved_row({Value::long_(1), Value::string("y")}), 1);
  EXPECT_EQ(other.set_changes(changes), -3);
  EXPECT_EQ(other.get_item_string(1, "txt"), "y");

  DataStore same(model(every_kind));
  ASSERT_EQ(same.append_retrieved_row(full_row(1)), 1);
  const Snapshot before = snapshot(same);
  EXPECT_EQ(same.set_changes(full), -1);  // a full state is not a change blob
  for (std::size_t n = 0; n < changes.size(); ++n)
    EXPECT_EQ(same.set_changes(rt::Blob(changes.begin(), changes.begin() + n)), -1) << n;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    rt::Blob b = changes;
    b[i] ^= 0x5A;
    EXPECT_LT(same.set_changes(b), 0) << i;
  }
  EXPECT_EQ(snapshot(same), before);
}

TEST(DwState, ImplausibleCountsAreRefusedBeforeAllocating) {
  // A sealed blob that claims four thousand million rows of 65,535 columns: refused from the
  // bytes left, without reserving memory for them.
  StateImage img;
  img.kind = StateKind::Full;
  img.column_count = 2;
  rt::Blob b = encode_state(img);
  // Payload: identity(8) columns(4) source length(4) row(4) column(4) row count(4).
  const std::size_t columns_at = 15 + 8, rows_at = b.size() - 4;
  for (int i = 0; i < 4; ++i) b[rows_at + i] = 0xFF;
  b[columns_at] = 0xFF, b[columns_at + 1] = 0xFF;
  reseal(b);
  StateImage out;
  std::string error;
  EXPECT_FALSE(decode_state(b, out, error));
  EXPECT_NE(error.find("not possible"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::dw
