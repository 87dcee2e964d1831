#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/kvkjparts.h"
#include "core/munkater.h"
#include "core/options.h"
#include "core/pointstore.h"

using namespace kv;

namespace {

TKoord Pt(std::string psz, double y, double x, double z = 0, int32_t vet = 0) {
  TKoord p;
  p.Psz = std::move(psz);
  p.Y = y;
  p.X = x;
  p.Z = z;
  p.Vetulet = vet;
  return p;
}

// Global stores in a known state for each test.
class KoordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearKoordList();
    Munkater.Clear();
    Munkater.Nev = "TESZT";
    Munkater.Vetulet = 0;
    Options.PointStore = 3;
    Options.PointStoreZ = 3;
    Options.PointStoreAsk = false;
  }
  void TearDown() override {
    ClearKoordList();
    Munkater.Clear();
  }
};

TEST_F(KoordListTest, NumbersAreUpperCasedOnStoreButLookupsAreExact) {
  AddOrMergePoint(Pt("K12", 100, 200));
  AddOrMergePoint(Pt("k12", 101, 201));  // merges with K12
  ASSERT_EQ(KoordCount, 1);
  EXPECT_EQ(KoordList[0].Y, 101);
  TKoord p;
  EXPECT_FALSE(FindPoint("k12", p));
  EXPECT_TRUE(FindPoint("K12", p));

  AddOrMergePoint(Pt("K12", 5, 6, 0, 1));  // HDR: a second record
  EXPECT_EQ(KoordCount, 2);
  EXPECT_EQ(IndexOfPoint("K12", 1), 1);

  Munkater.Vetulet = 2;
  AddOrMergePoint(Pt("ő1", 7, 8, 0, -1));  // stored in the workspace's projection
  EXPECT_EQ(KoordList[2].Vetulet, 2);
  EXPECT_EQ(KoordList[2].Psz, "Ő1");

  AddOrMergePoint(Pt("123456789012345678901234", 0, 0));
  EXPECT_EQ(KoordList[3].Psz, "12345678901234567890");
  AddOrMergePoint(Pt("", 1, 1));  // an empty number is stored as it is
  EXPECT_EQ(KoordList[4].Psz, "");
  AddOrMergePoint(Pt("ω2", 1, 1));  // stored as the file will hold it
  EXPECT_EQ(KoordList[5].Psz, "?2");
}

TEST_F(KoordListTest, PolicyAndHeightRule) {
  struct Case {
    int32_t yx, zp;
    double storedZ, newZ;
    double wantY, wantZ;
    bool wantStoredRecord;
  } cases[] = {
      {0, 1, 100.0, 200.0, 10.0, 100.0, true},    // keep the stored record, height included
      {3, 3, 100.0, 200.0, 20.0, 200.0, false},   // a new workspace's values: the new record whole
      {1, 0, 100.0, 200.0, 20.0, 100.0, false},   // new position, stored height
      {2, 3, 100.0, 200.0, 15.0, 200.0, false},   // mean position
      {1, 2, 0.0, 125.30, 20.0, 125.30, false},   // only one height: that one
      {1, 2, 125.30, 0.0, 20.0, 125.30, false},
      {1, 2, 125.30, 125.36, 20.0, 125.33, false},
      {1, 2, 0.0, 0.0, 20.0, 0.0, false},
      {7, -1, 100.0, 200.0, 20.0, 200.0, false},  // unknown codes act as "new"
      {0, 2, 0.0, 125.30, 10.0, 0.0, true},        // YX 0 keeps everything whatever ZP says
  };
  for (const Case& c : cases) {
    TKoordList list;
    TKoord s = Pt("P1", 10, 30, c.storedZ);
    s.Jel = "RÉGI";
    s.Forras = 1;
    list.Append(s);
    TKoord n = Pt("p1", 20, 40, c.newZ);
    n.Jel = "új";
    n.Forras = 2;
    TMergeSettings set;
    set.PointStore = c.yx;
    set.PointStoreZ = c.zp;
    list.AddOrMergePoint(n, set);
    ASSERT_EQ(list.Count(), 1);
    const TKoord& r = list[0];
    SCOPED_TRACE(std::to_string(c.yx) + "/" + std::to_string(c.zp));
    EXPECT_DOUBLE_EQ(r.Y, c.wantY);
    EXPECT_NEAR(r.Z, c.wantZ, 1e-9);
    if (c.wantStoredRecord) {
      EXPECT_EQ(r, s);
    } else {
      EXPECT_EQ(r.Jel, "ÚJ");
      EXPECT_EQ(r.Forras, 2);
      EXPECT_EQ(r.Psz, "P1");
    }
  }
}

TEST_F(KoordListTest, DialogChoiceIsUsedAndBecomesTheStandingPolicy) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Options.PointStoreAsk = true;
  Options.Maxtiz = 2;
  AddOrMergePoint(Pt("10", 100, 200, 0));
  TPointStoreRequest seen;
  ui.dialogHandlers[kPointStoreDialog] = [&](const std::any& req) {
    seen = std::any_cast<TPointStoreRequest>(req);
    TPointStoreAnswer a;
    a.Ok = true;
    a.YXPolicy = 2;
    a.ZPolicy = 2;
    a.DontAskAgain = true;
    return std::any(a);
  };
  AddOrMergePoint(Pt("10", 102, 204, 125.30));
  ASSERT_EQ(ui.dialogsAsked.size(), 1u);
  EXPECT_EQ(seen.Old.Y, 100);
  EXPECT_EQ(seen.New.Y, 102);
  EXPECT_EQ(seen.Maxtiz, 2);
  EXPECT_DOUBLE_EQ(KoordList[0].Y, 101);
  EXPECT_DOUBLE_EQ(KoordList[0].Z, 125.30);
  EXPECT_EQ(Options.PointStore, 2);
  EXPECT_EQ(Options.PointStoreZ, 2);
  EXPECT_FALSE(Options.PointStoreAsk);
  AddOrMergePoint(Pt("10", 103, 206));  // no further question
  EXPECT_EQ(ui.dialogsAsked.size(), 1u);
}

// Point 14 stored with height 130 typed in again without a height: under every height policy,
// and with each answer of the question, the stored height stays (no 0 over it, no mean of 65).
TEST_F(KoordListTest, APointTypedWithoutHeightKeepsTheStoredOne) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  for (int32_t zp : {0, 1, 2, 3}) {
    for (bool ask : {false, true}) {
      SCOPED_TRACE(std::to_string(zp) + (ask ? " asked" : ""));
      ClearKoordList();
      AddOrMergePoint(Pt("14", 650000, 240000, 130));
      AddOrMergePoint(Pt("15", 650010, 240010, 0));
      Options.PointStore = 1;
      Options.PointStoreZ = zp;
      Options.PointStoreAsk = ask;
      TPointStoreRequest seen;
      ui.dialogHandlers[kPointStoreDialog] = [&](const std::any& req) {
        seen = std::any_cast<TPointStoreRequest>(req);
        TPointStoreAnswer a;
        a.Ok = true;
        a.ZPolicy = zp;
        return std::any(a);
      };
      TKoord typed = Pt("14", 650000.5, 240000.5, 0);
      EXPECT_TRUE(KeepStoredHeight(typed, KoordList, 0));
      EXPECT_EQ(typed.Z, 130);
      AddOrMergePoint(typed);
      EXPECT_EQ(KoordList[0].Z, 130);
      EXPECT_EQ(KoordList[0].Y, 650000.5);  // the position typed is taken
      if (ask) EXPECT_EQ(seen.New.Z, 130);
      // A height that is typed replaces; a number without a stored height, or a new one, stays without.
      TKoord given = Pt("14", 650000.5, 240000.5, 131.5);
      EXPECT_FALSE(KeepStoredHeight(given, KoordList, 0));
      TKoord k15 = Pt("15", 1, 1, 0), fresh = Pt("16", 1, 1, 0), lower = Pt("14", 1, 1, 0, 1);
      EXPECT_FALSE(KeepStoredHeight(k15, KoordList, 0));
      EXPECT_FALSE(KeepStoredHeight(fresh, KoordList, 0));
      EXPECT_FALSE(KeepStoredHeight(lower, KoordList, 0));  // 14 is stored in EOV only
      EXPECT_EQ(k15.Z, 0);
      EXPECT_EQ(lower.Z, 0);
    }
  }
  // The number is looked up as the merge normalises it.
  ClearKoordList();
  AddOrMergePoint(Pt("K14", 1, 1, 130));
  TKoord lowerCase = Pt("k14", 1, 1, 0, -1);
  EXPECT_TRUE(KeepStoredHeight(lowerCase, KoordList, 0));
  EXPECT_EQ(lowerCase.Z, 130);
}

TEST_F(KoordListTest, DialogClosedWithoutOkKeepsTheStoredRecordAndTheSettings) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Options.PointStoreAsk = true;
  AddOrMergePoint(Pt("10", 100, 200, 50));
  ui.dialogAnswers.push_back(TPointStoreAnswer{});  // Ok = false
  AddOrMergePoint(Pt("10", 1, 2, 3));
  EXPECT_EQ(KoordList[0], Pt("10", 100, 200, 50));
  EXPECT_EQ(Options.PointStore, 3);
  EXPECT_TRUE(Options.PointStoreAsk);
  // AddOrMergePointIn never asks.
  TKoordList copy = KoordList;
  AddOrMergePointIn(copy, Pt("10", 7, 8));
  EXPECT_EQ(ui.dialogsAsked.size(), 1u);
  EXPECT_EQ(copy[0].Y, 7);
}

TEST_F(KoordListTest, ListChangedWhileTheDialogIsOpenIsNotCorrupted) {
  ScriptedUiPort ui;
  UiPortScope scope(ui);
  Options.PointStoreAsk = true;
  AddOrMergePoint(Pt("A", 1, 1));
  AddOrMergePoint(Pt("10", 100, 200));
  AddOrMergePoint(Pt("B", 3, 3));
  ui.dialogHandlers[kPointStoreDialog] = [](const std::any&) {
    KoordList.DeletePoint("A", 0);  // something that ran during the modal loop
    TPointStoreAnswer a;
    a.Ok = true;
    return std::any(a);
  };
  AddOrMergePoint(Pt("10", 5, 6));
  ASSERT_EQ(KoordCount, 2);
  EXPECT_EQ(KoordList[0], Pt("10", 5, 6));
  EXPECT_EQ(KoordList[1], Pt("B", 3, 3));
}

TEST_F(KoordListTest, ApplyPointListModes) {
  struct Case {
    uint8_t mode;
    int32_t store;
    double wantY, wantZ;
  } cases[] = {
      {0, 3, 1, 9}, {3, 3, 1, 9}, {1, 3, 100, 9}, {2, 3, 1, 50}, {4, 3, 100, 50}, {0, 0, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    ClearKoordList();
    Options.PointStore = c.store;
    Options.PointStoreZ = c.store;
    TKoord s = Pt("A", 100, 200, 50);
    s.Jel = "KŐ";
    AddOrMergePoint(s);
    TKoord e = Pt("A", 1, 2, 9);
    e.Jel = "X";
    TKoord fresh = Pt("B", 5, 6, 7, -1);
    ApplyPointList({e, fresh}, c.mode);
    EXPECT_EQ(KoordList[0].Y, c.wantY);
    EXPECT_EQ(KoordList[0].Z, c.wantZ);
    EXPECT_EQ(KoordList[0].Jel, "KŐ");  // the stored record's other fields stay
    if (c.mode >= 4) {
      EXPECT_EQ(KoordCount, 1);
    } else {
      ASSERT_EQ(KoordCount, 2);  // not found: the whole entry, Y and X included
      EXPECT_EQ(KoordList[1].Y, 5);
      EXPECT_EQ(KoordList[1].Vetulet, 0);
    }
  }
}

// The lookup of many numbers at once gives, number by number, what one lookup each gives: the
// first record of the number in the projection, -1 for none, over lists longer than its
// fetch-ahead and over records deleted and appended since the list was built.
TEST_F(KoordListTest, ManyNumbersAtOnceAsOneByOne) {
  TKoords items;
  for (int i = 0; i < 300; ++i) items.push_back(Pt("P" + std::to_string(i % 170), i, 0, 0, i % 3 == 0 ? 1 : 0));
  TKoordList l(items);
  l.DeletePoint("P7", 0);
  l.Append(Pt("NEW", 1, 2));
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back(i % 9 == 0 ? "p" + std::to_string(i) : "P" + std::to_string(i % 200));
  names.push_back("NEW");
  names.push_back("");
  for (int vet : {0, 1}) {
    std::vector<int32_t> got{42};
    l.IndexOfPoints(names, vet, got);
    ASSERT_EQ(got.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(got[k], l.IndexOfPoint(names[k], vet)) << names[k];
    l.IndexOfPoints({}, vet, got);
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(KoordListTest, DeleteRemovesTheFirstMatchAndTheNextOneTakesItsPlace) {
  TKoordList l(TKoords{Pt("A", 1, 0), Pt("B", 2, 0), Pt("A", 3, 0), Pt("A", 4, 0, 0, 1), Pt("C", 5, 0)});
  EXPECT_TRUE(l.DeletePoint("A", 0));
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOfPoint("A", 0), 1);
  EXPECT_EQ(l[l.IndexOfPoint("A", 0)].Y, 3);
  EXPECT_EQ(l.IndexOfPoint("C", 0), 3);
  EXPECT_FALSE(l.DeletePoint("a", 0));

  l.Append(Pt("A", 6, 0));
  l.DeletePoints({Pt("A", 0, 0), Pt("A", 0, 0), Pt("C", 0, 0), Pt("Q", 0, 0)});
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0].Psz, "B");
  EXPECT_EQ(l[1].Vetulet, 1);
  EXPECT_EQ(l.IndexOfPoint("A", 0), -1);
  EXPECT_EQ(l.IndexOfPoint("A", 1), 1);

  TKoords plain{Pt("A", 1, 0), Pt("A", 2, 0)};
  DeletePoint(plain, "A", 0);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].Y, 2);
  EXPECT_EQ(CountPointsByKind(TKoords{Pt("A", 0, 0), Pt("B", 0, 0)}, 0), 2);
}

TEST(KoordListIndex, ManyRecordsOfOneNumberStayCheap) {
  // An old file may hold one number many times; loading and deleting must not go quadratic.
  TKoords v;
  for (int i = 0; i < 50000; ++i) v.push_back(Pt("1", i, 0));
  v.push_back(Pt("2", -1, 0));
  TKoordList l(std::move(v));
  EXPECT_EQ(l.IndexOfPoint("1", 0), 0);
  l.DeletePoints({Pt("1", 0, 0), Pt("1", 0, 0), Pt("1", 0, 0)});
  EXPECT_EQ(l[l.IndexOfPoint("1", 0)].Y, 3);
  for (int i = 0; i < 100; ++i) l.DeletePoint("1", 0);
  EXPECT_EQ(l[l.IndexOfPoint("1", 0)].Y, 103);
  l.Set(0, Pt("3", 0, 0));
  EXPECT_EQ(l[l.IndexOfPoint("1", 0)].Y, 104);
  l.Set(0, Pt("1", 5, 0));
  EXPECT_EQ(l.IndexOfPoint("1", 0), 0);
  EXPECT_EQ(l.IndexOfPoint("2", 0), l.Count() - 1);
}

TEST(KoordListIndex, LongNumbersAreKeptWholeAndFoundAgain) {
  // Numbers of 20 characters take up to 60 bytes of UTF-8: far past what a text holds in place.
  std::string euro;
  for (int i = 0; i < 20; ++i) euro += "€";
  const std::string accents = "árvíztűrő-tükörfúró1";  // 20 letters, 31 bytes
  TMergeSettings set;
  set.PointStore = 1;
  TKoordList l;
  l.AddOrMergePoint(Pt(euro + "X", 1, 1), set);  // cut to 20 characters as stored
  l.AddOrMergePoint(Pt(accents, 2, 2), set);
  l.AddOrMergePoint(Pt("12345678901234", 3, 3), set);  // 14 and 15 bytes: either side of the limit
  l.AddOrMergePoint(Pt("123456789012345", 4, 4), set);
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[0].Psz, euro);
  EXPECT_EQ(l[1].Psz, "ÁRVÍZTŰRŐ-TÜKÖRFÚRÓ1");
  EXPECT_EQ(l.IndexOfPoint(euro, 0), 0);
  EXPECT_EQ(l.IndexOfPoint("ÁRVÍZTŰRŐ-TÜKÖRFÚRÓ1", 0), 1);
  EXPECT_EQ(l.IndexOfPoint("12345678901234", 0), 2);
  EXPECT_EQ(l.IndexOfPoint("123456789012345", 0), 3);
  EXPECT_EQ(l.IndexOfPoint("1234567890123", 0), -1);
  // The same numbers again merge with their records, whatever the case they come in.
  l.AddOrMergePoint(Pt(accents, 20, 20), set);
  l.AddOrMergePoint(Pt("123456789012345", 40, 40), set);
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[1].Y, 20);
  EXPECT_EQ(l[3].Y, 40);
  TKoordList copy = l;
  l.Clear();
  EXPECT_EQ(copy.IndexOfPoint("ÁRVÍZTŰRŐ-TÜKÖRFÚRÓ1", 0), 1);
  EXPECT_EQ(copy[0].Psz, euro);
}

TEST(KoordListIndex, GrowthPastLargeRegrowthsKeepsEveryRecordInItsPlace) {
  // Enough points for the records to be regrown past a million and the index table past a
  // million slots (large, huge-page aligned storage); copies, moves and a refill on the way.
  // Point i is numbered i + 1 and holds Y = i, so every record tells its place.
  constexpr int kN = 700000;
  TMergeSettings set;
  set.PointStore = 2;
  TKoordList l, copy;
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(l.AddOrMergePoint(Pt(std::to_string(i + 1), i, 0), set), i);
    if (i == 200000) copy = l;
    if (i == 600000) {
      TKoordList moved(std::move(l));
      l = std::move(moved);
    }
  }
  ASSERT_EQ(l.Count(), kN);
  ASSERT_EQ(copy.Count(), 200001);
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(l[i].Y, i);
    ASSERT_EQ(l.IndexOfPoint(std::to_string(i + 1), 0), i);
  }
  EXPECT_EQ(copy.IndexOfPoint("200001", 0), 200000);
  EXPECT_EQ(copy.IndexOfPoint("200002", 0), -1);
  EXPECT_EQ(l.IndexOfPoint("700001", 0), -1);
  // A known number merges in place (Y the mean of 10 and 20), a new one goes to the end.
  EXPECT_EQ(l.AddOrMergePoint(Pt("11", 20, 0), set), 10);
  EXPECT_EQ(l[10].Y, 15);
  EXPECT_EQ(l.AddOrMergePoint(Pt("K1", 1, 0), set), kN);
  // Emptied and filled again in the kept storage.
  l.Clear();
  for (int i = 0; i < 300000; ++i) l.AddOrMergePoint(Pt(std::to_string(i + 1), -i, 0), set);
  ASSERT_EQ(l.Count(), 300000);
  for (int i = 0; i < 300000; i += 997) EXPECT_EQ(l[l.IndexOfPoint(std::to_string(i + 1), 0)].Y, -i);
  // Told the count ahead: the room's helpers start at once, and the list fills it all.
  TKoordList r;
  r.Reserve(400000);
  for (int i = 0; i < 400000; ++i) ASSERT_EQ(r.AddOrMergePoint(Pt(std::to_string(i + 1), i, 1), set), i);
  r.Clear();
  for (int i = 0; i < 500000; ++i) r.AddOrMergePoint(Pt("R" + std::to_string(i), i, 2), set);
  ASSERT_EQ(r.Count(), 500000);
  for (int i = 0; i < 500000; i += 991) EXPECT_EQ(r[r.IndexOfPoint("R" + std::to_string(i), 0)].X, 2);
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// Pages of [from, to) of p the kernel holds.
size_t ResidentPages(const char* p, size_t from, size_t to) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(const_cast<char*>(p + from), to - from, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

TEST(FillAhead, FaultsInWhatItIsGivenAndNoMore) {
  constexpr size_t kMiB = size_t(1) << 20, kLen = 96 * kMiB;
  char* p = static_cast<char*>(mmap(nullptr, kLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(p, MAP_FAILED);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  {
    TFillAhead f(p, 20 * kMiB, 3);
    ASSERT_TRUE(f.Active());
    f.Wait();
    EXPECT_EQ(ResidentPages(p, 0, 20 * kMiB), 20 * kMiB / page);
    // A huge page may take the rest of its 2 MiB; nothing past that.
    EXPECT_EQ(ResidentPages(p, 22 * kMiB, kLen), 0u);
  }
  // Let go while it works: the helpers stop and are waited for.
  { TFillAhead f(p + 24 * kMiB, 72 * kMiB, 2); }
  // Too small for a helper: nothing is done, and the wait is harmless.
  TFillAhead small(p, kMiB, 2);
  EXPECT_FALSE(small.Active());
  small.Wait();
  munmap(p, kLen);
}
#endif

TEST(KoordListIndex, GrowthOnSeveralThreadsFindsEveryKey) {
  // Past 1.3 million keys the index table doubles to 4 million slots and more, in pieces on
  // several threads. Runs of numbers (neighbouring slots) and codes of letters (hashed whole)
  // in two projections, so keys cross the pieces' ends; point i holds Y = i.
  constexpr int kN = 1400000;
  TMergeSettings set;
  set.PointStore = 2;
  TKoordList l;
  auto name = [](int i) {
    if (i % 3) return std::to_string(i + 1);
    std::string s = "K";
    for (unsigned v = static_cast<unsigned>(i) * 2654435761u; v; v /= 26) s += static_cast<char>('A' + v % 26);
    return s;
  };
  for (int i = 0; i < kN; ++i) ASSERT_EQ(l.AddOrMergePoint(Pt(name(i), i, 0, 0, i % 2), set), i);
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(l.IndexOfPoint(name(i), i % 2), i);
    ASSERT_EQ(l.IndexOfPoint(name(i), 1 - i % 2), -1);
  }
  // Known keys still merge in place after the growth.
  EXPECT_EQ(l.AddOrMergePoint(Pt(name(kN - 1), 2.0 * kN, 0, 0, (kN - 1) % 2), set), kN - 1);
  EXPECT_EQ(l[kN - 1].Y, 1.5 * kN - 0.5);
}

TEST(KoordListIndex, GrownPiecesMakeAValidTable) {
  // Doublings of small linear-probing tables, piece by piece, against what a lookup needs: every
  // key once, found from its new home over filled slots only. Homes are crowded around the
  // pieces' ends and the table's end, so probes run past them and wrap round.
  struct S {
    uint32_t hash;
    int32_t rec;
  };
  std::mt19937 rng(7);
  size_t spilled = 0;
  for (int round = 0; round < 300; ++round) {
    const size_t m = size_t(16) << (round % 4);
    const size_t pieces = size_t(2) << (round % 3);  // 2, 4, 8: each at most m long
    const size_t cap = 2 * m, len = cap / pieces;
    std::vector<S> old(m, S{});
    const size_t keys = m * 5 / 8;
    std::vector<S> all;
    for (size_t k = 0; k < keys; ++k) {
      // A home near a piece's end (of the new table) or anywhere.
      uint32_t home = static_cast<uint32_t>(rng() % cap);
      if (rng() % 2) home = static_cast<uint32_t>(((rng() % pieces) + 1) * len - 1 - rng() % 3);
      const uint32_t h = (static_cast<uint32_t>(rng()) & ~static_cast<uint32_t>(cap - 1)) | home | (cap << 1);
      size_t s = h & (m - 1);
      while (old[s].hash != 0) s = (s + 1) & (m - 1);
      old[s] = S{h, static_cast<int32_t>(k)};
      all.push_back(old[s]);
    }
    std::vector<S> fresh(cap);
    std::vector<S> over;
    size_t placed = 0;
    for (size_t t = 0; t < pieces; ++t) placed += kjparts::FillGrownPiece(old.data(), m, fresh.data(), t * len, (t + 1) * len, over);
    ASSERT_EQ(placed + over.size(), keys) << round;
    spilled += over.size();
    for (const S& sl : over) {
      size_t s = sl.hash & (cap - 1);
      while (fresh[s].hash != 0) s = (s + 1) & (cap - 1);
      fresh[s] = sl;
    }
    for (const S& key : all) {
      size_t s = key.hash & (cap - 1);
      while (fresh[s].hash != 0 && fresh[s].rec != key.rec) s = (s + 1) & (cap - 1);
      ASSERT_EQ(fresh[s].rec, key.rec) << "round " << round << " key " << key.rec;
      ASSERT_EQ(fresh[s].hash, key.hash);
    }
    size_t filled = 0;
    for (const S& sl : fresh) filled += sl.hash != 0;
    EXPECT_EQ(filled, keys) << round;
  }
  EXPECT_GT(spilled, 100u);  // the crowding did make probes run past the pieces' ends
}

TEST(HexKeyValue, Values) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"", 0},           {"K-", 0},       {"12/A", 0x12A},      {"K-5", 5},
      {"1a23", 0x1A23},  {"7FFFFFFF", 0x7FFFFFFF}, {"FFFFFFFF", -1}, {"000000001F", 0x1F},
      {"123456789", 2147483647}, {"ő12", 0x12},
  };
  for (const Case& c : cases) EXPECT_EQ(HexKeyValue(c.text), c.want) << c.text;
}

TEST(NormalizePsz, EveryCharacterAsTheOneUpperCasing) {
  for (int c = 1; c < 128; ++c) {
    const std::string s(1, static_cast<char>(c));
    EXPECT_EQ(NormalizePsz(s), UpperCaseKv(s)) << c;
  }
  EXPECT_EQ(NormalizePsz("árvíztűrő-tükörfúrógép"), "ÁRVÍZTŰRŐ-TÜKÖRFÚRÓG");
  EXPECT_EQ(NormalizePsz("abcdefghijklmnopqrstuvwxyz"), "ABCDEFGHIJKLMNOPQRST");
}

TEST(MatchKoordFilter, Ranges) {
  TKoordFelt f;
  f.PszMin = "1000";
  f.PszMax = "1FFF";
  EXPECT_TRUE(MatchKoordFilter(f, Pt("1A23", 5, 5)));
  EXPECT_FALSE(MatchKoordFilter(f, Pt("2001", 5, 5)));
  f.PszMax = "";  // one bound empty: no number test
  EXPECT_TRUE(MatchKoordFilter(f, Pt("2001", 5, 5)));
  f.PszMin = "2000";
  f.PszMax = "1000";  // reversed: no test
  EXPECT_TRUE(MatchKoordFilter(f, Pt("5", 5, 5)));

  TKoordFelt g;  // YMin = YMax = 0: Y is not tested
  EXPECT_TRUE(MatchKoordFilter(g, Pt("1", -1e9, 1e9, 1e9)));
  g.YMin = 10;
  g.YMax = 20;
  EXPECT_TRUE(MatchKoordFilter(g, Pt("1", 10, 0)));
  EXPECT_TRUE(MatchKoordFilter(g, Pt("1", 20, 0)));
  EXPECT_FALSE(MatchKoordFilter(g, Pt("1", 20.001, 0)));

  struct KindCase {
    int32_t filterApt;
    uint8_t apt;
    bool pass;
  } kinds[] = {{-1, 1, true}, {0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 1, true}, {2, 0, true}, {2, 1, true}};
  for (const KindCase& k : kinds) {
    TKoordFelt h;
    h.Apt = k.filterApt;
    TKoord p = Pt("1", 0, 0);
    p.Apt = k.apt;
    EXPECT_EQ(MatchKoordFilter(h, p), k.pass) << k.filterApt << " " << int(k.apt);
  }
  TKoordFelt v;
  v.Vetulet = 1;
  v.Forras = 3;
  TKoord p = Pt("1", 0, 0, 0, 1);
  EXPECT_FALSE(MatchKoordFilter(v, p));
  p.Forras = 3;
  EXPECT_TRUE(MatchKoordFilter(v, p));
  v.JelMin = "A0";
  v.JelMax = "AF";
  p.Jel = "ab";
  EXPECT_TRUE(MatchKoordFilter(v, p));
  p.Jel = "B0";
  EXPECT_FALSE(MatchKoordFilter(v, p));
}

TEST_F(KoordListTest, MeansAndNearestOnAnEmptyAndAFilledList) {
  EXPECT_EQ(IndexOfPoint("1", 0), -1);
  EXPECT_EQ(GetMeanY(), 0);
  EXPECT_EQ(GetMeanX(), 0);
  EXPECT_EQ(GetMeanZ(), 0);
  TKoord p = Pt("X", 1, 1, 1);
  p.Jel = "J";
  FindNearestPoint(p, 10.5, 20.5);
  EXPECT_EQ(p, Pt("", 10.5, 20.5));

  AddOrMergePoint(Pt("1", 10, 100, 0));
  AddOrMergePoint(Pt("2", 20, 200, 100));
  AddOrMergePoint(Pt("3", 30, 300, 200));
  AddOrMergePoint(Pt("4", 1000, 1000, 1000, 1));  // another projection counts for none
  EXPECT_DOUBLE_EQ(GetMeanY(), 20);
  EXPECT_DOUBLE_EQ(GetMeanX(), 200);
  EXPECT_DOUBLE_EQ(GetMeanZ(), 150);  // heights above 0 only
  Munkater.Nev.clear();
  EXPECT_EQ(GetMeanZ(), 0);

  std::vector<std::string> names{"old"};
  GetPointNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
  GetPointNamesVet(names, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"4"}));
}

TEST_F(KoordListTest, NearAndNearestFollowTheListOrderRules) {
  TKoordList l(TKoords{Pt("A", 10, 10), Pt("B", 12, 10), Pt("C", 8, 10), Pt("D", 10, 10.0004),
                       Pt("E", 10, 10.0006), Pt("F", 10.03, 10, 0, 3)});
  TKoord p;
  // Of B and C at equal distance, the earlier one.
  l.FindNearestPoint(p, 11, 10, 0);
  EXPECT_EQ(p.Psz, "A");  // A and B at 1 m: the earlier one
  // Closer than 1 mm ends the scan at the first such record (D), though E is closer still.
  l.FindNearestPoint(p, 10, 10.0012, 0);
  EXPECT_EQ(p.Psz, "D");
  // Only the given projection.
  l.FindNearestPoint(p, 10.03, 10, 3);
  EXPECT_EQ(p.Psz, "F");
  l.FindNearestPoint(p, 5000, 5000, 3);  // far away still finds it
  EXPECT_EQ(p.Psz, "F");
  // Near: any projection, the first closer than 5 cm (note the X, Y order of its arguments).
  EXPECT_TRUE(l.FindPointNear(p, 10, 10.04));
  EXPECT_EQ(p.Psz, "A");
  EXPECT_TRUE(l.FindPointNear(p, 10, 10.075));
  EXPECT_EQ(p.Psz, "F");
  EXPECT_FALSE(l.FindPointNear(p, 10, 10.09));
}

// ---------------------------------------------------------------------------------------------
// The index and the grid against the plain scans, after a random mix of changes.

int32_t LinearIndex(const TKoords& v, const std::string& psz, int32_t vet) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].Psz == psz && v[i].Vetulet == vet) return static_cast<int32_t>(i);
  return -1;
}

int32_t LinearNear(const TKoords& v, double x, double y) {
  for (size_t i = 0; i < v.size(); ++i)
    if (std::hypot(v[i].Y - y, v[i].X - x) < 0.05) return static_cast<int32_t>(i);
  return -1;
}

int32_t LinearNearest(const TKoords& v, double y, double x, int32_t vet) {
  double best = 3.4e38;
  int32_t bi = -1;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].Vetulet != vet) continue;
    const double d = std::hypot(v[i].Y - y, v[i].X - x);
    if (d < best) {
      best = d;
      bi = static_cast<int32_t>(i);
    }
    if (d < 0.001) break;
  }
  return bi;
}

TEST(KoordListIndex, AgreesWithALinearScanAfterRandomChanges) {
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto randPsz = [&] {
    static const char* stems[] = {"p", "P", "k", "K", "ő", "Ő", ""};
    return std::string(stems[pick(7)]) + std::to_string(pick(60));
  };
  auto randPt = [&] {
    // Coordinates on a coarse lattice, so equal distances and exact hits are common.
    TKoord p = Pt(randPsz(), pick(40) * 0.5, pick(40) * 0.5, pick(3) * 10.0, pick(3));
    if (pick(50) == 0) p.Y = INFINITY;
    if (pick(80) == 0) p.X = 1e200;
    return p;
  };
  TKoordList list;
  TKoords ref;  // the same changes done the plain way
  TMergeSettings set;
  set.PointStore = 2;
  set.PointStoreZ = 2;
  for (int step = 0; step < 3000; ++step) {
    const int op = pick(100);
    if (op < 55) {
      TKoord p = randPt();
      list.AddOrMergePoint(p, set);
      TKoord n = p;
      n.Psz = NormalizePsz(n.Psz);
      n.Jel = NormalizePsz(n.Jel);
      const int32_t i = LinearIndex(ref, n.Psz, n.Vetulet);
      if (i < 0) {
        ref.push_back(n);
      } else {
        TKoord& s = ref[static_cast<size_t>(i)];
        n.Y = (n.Y + s.Y) / 2;
        n.X = (n.X + s.X) / 2;
        if (n.Z == 0) n.Z = s.Z;
        else if (s.Z != 0) n.Z = (n.Z + s.Z) / 2;
        s = n;
      }
    } else if (op < 65) {
      TKoord p = randPt();  // duplicates straight in, as an old file may hold them
      list.Append(p);
      ref.push_back(p);
    } else if (op < 75 && !ref.empty()) {
      const int i = pick(static_cast<int>(ref.size()));
      TKoord p = randPt();
      list.Set(i, p);
      ref[static_cast<size_t>(i)] = p;
    } else if (op < 85) {
      TKoord p = randPt();
      list.DeletePoint(p.Psz, p.Vetulet);
      const int32_t i = LinearIndex(ref, p.Psz, p.Vetulet);
      if (i >= 0) ref.erase(ref.begin() + i);
    } else if (op < 90) {
      TKoords del{randPt(), randPt(), randPt()};
      del.push_back(del[0]);
      list.DeletePoints(del);
      for (const TKoord& d : del) {
        const int32_t i = LinearIndex(ref, d.Psz, d.Vetulet);
        if (i >= 0) ref.erase(ref.begin() + i);
      }
    } else if (op < 93) {
      list.Assign(ref);  // a reload
    } else if (op < 95) {
      list.Normalize();
      for (size_t i = 0; i < ref.size(); ++i) {
        ref[i].Jel = NormalizePsz(ref[i].Jel);
        // Generated numbers are random: take them from the list, the rest must agree.
        const std::string want = NormalizePsz(ref[i].Psz);
        if (want.empty()) {
          ASSERT_EQ(list[static_cast<int32_t>(i)].Psz.substr(0, 3), "???");
          ref[i].Psz = list[static_cast<int32_t>(i)].Psz;
        } else {
          ref[i].Psz = want;
        }
      }
    } else if (op == 95) {
      list.Reserve(ref.size() + static_cast<size_t>(pick(500)));  // storage moved, index kept
    } else if (op == 96) {
      list.ReleaseMemory();  // a fresh fill one record at a time
      for (const TKoord& p : ref) list.Append(p);
    } else {
      TKoordList copy = list;  // copies keep a working index
      list = std::move(copy);
    }
    ASSERT_EQ(list.Items(), ref) << "step " << step;
    // Every stored number leads to its first record.
    for (size_t i = 0; i < ref.size(); ++i) {
      const int32_t want = LinearIndex(ref, ref[i].Psz, ref[i].Vetulet);
      ASSERT_EQ(list.IndexOfPoint(ref[i].Psz, ref[i].Vetulet), want) << "step " << step << " record " << i;
    }
    for (int q = 0; q < 4; ++q) {
      const TKoord k = randPt();
      ASSERT_EQ(list.IndexOfPoint(k.Psz, k.Vetulet), LinearIndex(ref, k.Psz, k.Vetulet)) << step;
      const double y = pick(45) * 0.5 - 1 + (pick(3) - 1) * 0.0004, x = pick(45) * 0.5 - 1;
      TKoord got;
      const int32_t wantNear = LinearNear(ref, x, y);
      ASSERT_EQ(list.FindPointNear(got, x, y), wantNear >= 0) << step;
      if (wantNear >= 0) {
        ASSERT_EQ(got, ref[static_cast<size_t>(wantNear)]);
      }
      const int32_t vet = pick(3);
      const int32_t wantNearest = LinearNearest(ref, y, x, vet);
      list.FindNearestPoint(got, y, x, vet);
      if (wantNearest >= 0) {
        ASSERT_EQ(got, ref[static_cast<size_t>(wantNearest)]) << step;
      } else {
        ASSERT_EQ(got, Pt("", y, x));
      }
    }
  }
}

TEST_F(KoordListTest, EntryPoints) {
  AddPointEx(Pt("e1", 1, 2, 3));
  EXPECT_EQ(GetPointCount(), 1);
  TKoord p;
  bool notFound = false;
  GetPointVEx("E1", p, notFound);
  EXPECT_FALSE(notFound);
  EXPECT_EQ(p.Z, 3);
  GetPointEx("E1", 1, p, notFound);
  EXPECT_TRUE(notFound);
  EXPECT_EQ(&GetKj(), &KoordList);
  EXPECT_EQ(KrdSrcNames[0], "Adott pont");
  EXPECT_EQ(VetuletNames[3], "HÉR");
}

}  // namespace
