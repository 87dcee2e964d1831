// The station list of the chooser and the manager's batch edits.
#include <gtest/gtest.h>

#include "common/datetime.h"
#include "core/apsel.h"

using namespace kv;

namespace {

// Fills slots from 1 upward, because the index is raised before the first write, so slot 0 is
// never set. Stations({0, 1, 0}) gives Ids 1 to 3, numbers "101" to "103" and ApCount 3.
TJkv Stations(std::initializer_list<uint8_t> rpCalc) {
  TJkv rec;
  int32_t i = 0;
  for (uint8_t r : rpCalc) {
    ++i;
    rec.Ap[i].Id = i;
    rec.Ap[i].Psz = std::to_string(100 + i);
    rec.Ap[i].RpCalc = r;
  }
  rec.ApCount = i;
  return rec;
}

TJkvMp Obs(int32_t ap, double t, double t1, double t2) {
  TJkvMp m;
  m.Ap = ap;
  m.T = t;
  m.T1 = t1;
  m.T2 = t2;
  return m;
}

}  // namespace

TEST(ApSel, InitialChecksFollowTheMode) {
  // The checks are counted from 0 while stations start at slot 1, so entry 1 of the result belongs
  // to slot 2, the one with RpCalc 1. Mode 1 leaves it unchecked, and the unknown mode 7 checks
  // none.
  const TJkv rec = Stations({0, 1, 0});
  EXPECT_EQ(ApSelInitialChecks(rec, 0), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(ApSelInitialChecks(rec, 1), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(ApSelInitialChecks(rec, 7), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(ApSelInitialChecks(Stations({1, 1}), 1), (std::vector<bool>{false, false}));
}

TEST(ApSel, SortingComparesTextAndTogglesDirection) {
  // Heights sort as text: "10.000" before "9.000".
  const std::vector<std::string> h{"9.000", "10.000", "2.500", "10.000"};
  // Sorting moves only these row indices; the texts in h stay put and are reached through the
  // callback.
  std::vector<int32_t> order{0, 1, 2, 3};
  // The start column differs from 2, so the first toggle selects a new column and sets ascending.
  // The second meets the same column and flips the direction.
  int col = 0;
  bool asc = false;
  ToggleSort(2, col, asc);
  EXPECT_EQ(col, 2);
  EXPECT_TRUE(asc);
  SortRowsByText(order, [&](int32_t r) -> const std::string& { return h[static_cast<size_t>(r)]; }, asc);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, 0}));  // equal texts keep their order
  ToggleSort(2, col, asc);
  EXPECT_FALSE(asc);
  SortRowsByText(order, [&](int32_t r) -> const std::string& { return h[static_cast<size_t>(r)]; }, asc);
  // This is no plain reversal, which would give 0, 2, 3, 1: rows 1 and 3 hold equal texts and keep
  // their order when descending too.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 1, 3}));
}

TEST(ApSel, FieldEditsWriteEverySelectedStationOnly) {
  TJkv rec = Stations({0, 0, 0});
  std::string err;
  ASSERT_TRUE(SetStationsField(rec, {1, 3}, TApField::Psz, "ab-ő12345678901234567890", err));
  // The cut counts characters, not bytes: four from "AB-Ő" and 16 digits make 20, although Ő takes
  // two bytes.
  EXPECT_EQ(rec.Ap[1].Psz, "AB-Ő1234567890123456");  // upper-cased, cut to 20 characters
  EXPECT_EQ(rec.Ap[3].Psz, rec.Ap[1].Psz);
  EXPECT_EQ(rec.Ap[2].Psz, "102");
  ASSERT_TRUE(SetStationsField(rec, {2}, TApField::H, "1.625", err));
  EXPECT_DOUBLE_EQ(rec.Ap[2].H, 1.625);
  ASSERT_TRUE(SetStationsField(rec, {2}, TApField::Datum, "2005.03.15.", err));
  EXPECT_DOUBLE_EQ(rec.Ap[2].Datum, EncodeDate(2005, 3, 15));
  // Mjk has its own limit of 40 characters and keeps its case, unlike Psz.
  ASSERT_TRUE(SetStationsField(rec, {2}, TApField::Mjk, std::string(50, 'x'), err));
  EXPECT_EQ(rec.Ap[2].Mjk, std::string(40, 'x'));
  EXPECT_EQ(ApFieldText(rec.Ap[2], TApField::H), "1.625");
  EXPECT_EQ(ApFieldText(rec.Ap[2], TApField::Datum), "2005.03.15.");

  // Unreadable values change nothing and say why.
  const TJkv before = rec;
  for (auto [field, text] : std::vector<std::pair<TApField, std::string>>{
           {TApField::H, "1,5"}, {TApField::Datum, "2005.02.30."}, {TApField::Datum, "tegnap"}, {TApField::Id, "x1"}}) {
    EXPECT_FALSE(SetStationsField(rec, {1, 2, 3}, field, text, err)) << text;
    EXPECT_FALSE(err.empty());
  }
  // Comparing with the copy also catches a refusal that comes after some of the chosen stations
  // were already written.
  EXPECT_TRUE(JkvEqual(rec, before));
}

TEST(ApSel, DetailStateAndPrismConstant) {
  TJkv rec = Stations({0, 1, 1});
  // The value 2 flips each chosen station: 0 becomes 1 on the first, 1 becomes 0 on the second.
  // The value 0 below is written as it is.
  SetStationsRpCalc(rec, {1, 2}, 2);
  EXPECT_EQ(rec.Ap[1].RpCalc, 1);
  EXPECT_EQ(rec.Ap[2].RpCalc, 0);
  SetStationsRpCalc(rec, {1, 2, 3}, 0);
  EXPECT_EQ(rec.Ap[3].RpCalc, 0);

  rec.Mp[1] = Obs(1, 100.0, kJkvNoValue, kJkvNoValue);  // face distances not measured
  rec.Mp[2] = Obs(2, 50.0, 50.001, 49.999);
  rec.Mp[3] = Obs(3, 10.0, 0.0, 10.0);
  rec.Mp[4] = Obs(kJkvNoStation, 5.0, 5.0, 5.0);
  rec.MpCount = 4;
  // The constant is in thousandths of the distance unit, so 2.0 adds 0.002. A face distance of 0
  // or kJkvNoValue means there is nothing to correct and must stay exactly that.
  ApplyStationsPrismConstant(rec, {1, 3}, 2.0);
  EXPECT_DOUBLE_EQ(rec.Mp[1].T, 100.002);
  EXPECT_EQ(rec.Mp[1].T1, kJkvNoValue);
  EXPECT_EQ(rec.Mp[1].T2, kJkvNoValue);
  EXPECT_DOUBLE_EQ(rec.Mp[2].T, 50.0);  // not a chosen station
  EXPECT_DOUBLE_EQ(rec.Mp[3].T, 10.002);
  EXPECT_EQ(rec.Mp[3].T1, 0.0);
  EXPECT_DOUBLE_EQ(rec.Mp[3].T2, 10.002);
  EXPECT_DOUBLE_EQ(rec.Mp[4].T, 5.0);
}

TEST(ApSel, NewStationStartsClearedAndRespectsTheCapacity) {
  TJkv rec = Stations({0, 0});
  // A deleted station's leftovers in the slot after the count must not come back.
  rec.Ap[3].Zk = 12.5;
  rec.Ap[3].Info = "régi";
  rec.Ap[3].Tag = 1;
  rec.Ap[3].RpCalc = 1;
  TJkvAp entered;
  entered.Psz = "új1";
  entered.H = 1.5;
  std::string refusal;
  ASSERT_TRUE(AddStation(rec, entered, refusal));
  EXPECT_EQ(rec.ApCount, 3);
  EXPECT_EQ(rec.Ap[3].Id, 3);
  EXPECT_EQ(rec.Ap[3].Psz, "ÚJ1");
  EXPECT_EQ(rec.Ap[3].Zk, kJkvNoValue);
  EXPECT_EQ(rec.Ap[3].Info, "");
  EXPECT_EQ(rec.Ap[3].Tag, 0);
  EXPECT_EQ(rec.Ap[3].RpCalc, 0);

  TJkv full;
  // Only the count is set, since the capacity check depends on it and not on what the slots hold.
  full.ApCount = kJkvMaxAp;
  EXPECT_FALSE(AddStation(full, entered, refusal));
  EXPECT_NE(refusal.find("2000"), std::string::npos);
  EXPECT_EQ(full.ApCount, kJkvMaxAp);
}
