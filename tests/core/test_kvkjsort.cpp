// The coordinate-list window's orders: natural order of numbers and codes through precomputed
// keys, numbers by value, equal keys in list order in both directions, and the search's
// upper-cased prefix test.
#include <gtest/gtest.h>

#include <numeric>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/kvkjsort.h"

using namespace kv;

namespace {

std::vector<std::string> SortedNumbers(std::vector<std::string> names, bool descending = false) {
  TKoords pts;
  for (const std::string& n : names) {
    TKoord p;
    p.Psz = n;
    pts.push_back(p);
  }
  std::vector<int32_t> rows(pts.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int32_t>(i);
  SortPointRows(pts, rows, TKoordSortField::Psz, descending);
  std::vector<std::string> out;
  for (int32_t i : rows) out.push_back(std::string(pts[static_cast<size_t>(i)].Psz) + "#" + std::to_string(i));
  return out;
}

TEST(KoordSort, NumbersAsASurveyorReadsThem) {
  // Hand-ordered: digit runs by value ("2" before "10"), leading zeros do not count ("01" ties
  // with "1", list order decides), a run stands where a digit stands among other characters
  // ('/' 0x2F before it, letters after it), a shorter text before its continuation.
  const std::vector<std::string> names = {"10", "A10", "2", "01", "1", "A9", "A", "1/2", "1A", "P1000000000000000000",
                                          "P999", "", "1-2", "Á1"};
  const std::vector<std::string> expected = {"#11",   "01#3", "1#4",    "1-2#12", "1/2#7",
                                             "1A#8",  "2#2",  "10#0",   "A#6",    "A9#5",
                                             "A10#1", "P999#10", "P1000000000000000000#9", "Á1#13"};
  EXPECT_EQ(SortedNumbers(names), expected);
  // Descending: the keys turn round, "01" and "1" stay in list order.
  std::vector<std::string> down = SortedNumbers(names, true);
  EXPECT_EQ(down.front(), "Á1#13");
  const auto one = std::find(down.begin(), down.end(), "01#3");
  ASSERT_NE(one, down.end());
  EXPECT_EQ(*(one + 1), "1#4");
}

// Awkward texts against NaturalCompare itself: leading zeros, runs too long for a one-byte
// length, keys longer than the sixteen bytes compared first that share them, letters, '/', '-',
// accented bytes, a zero byte against the padding, empty ones; enough of them for the two-byte
// buckets of large lists. Every start (list order, already sorted, the opposite order, shuffled)
// ends in the one order, ties in list order.
TEST(KoordSort, KeysAgreeWithTheComparisonOnRandomTexts) {
  std::mt19937 rng(7);
  const std::string alphabet = std::string("0001239/-AaPK .\xc3\xa1") + '\0';
  const std::string heads[] = {"", "K12345678901234-", "P000000000000000000017", "HRSZ 0123/4567/8901-",
                               std::string(300, '7')};
  TKoords pts(70000);
  for (TKoord& p : pts) {
    std::string s = rng() % 4 == 0 ? heads[rng() % std::size(heads)] : std::string();
    const int n = static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) s += alphabet[rng() % alphabet.size()];
    p.Jel = s;
  }
  std::vector<int32_t> listOrder(pts.size());
  for (size_t i = 0; i < listOrder.size(); ++i) listOrder[i] = static_cast<int32_t>(i);
  std::vector<int32_t> shuffled = listOrder;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<int32_t> ref[2];
  for (const bool desc : {false, true}) {
    ref[desc] = listOrder;
    std::stable_sort(ref[desc].begin(), ref[desc].end(), [&](int32_t a, int32_t b) {
      const int c = NaturalCompare(pts[static_cast<size_t>(a)].Jel, pts[static_cast<size_t>(b)].Jel);
      return desc ? c > 0 : c < 0;
    });
  }
  for (const bool desc : {false, true}) {
    // The opposite order is the other direction's, its ties in list order as well.
    for (const auto& [name, start] : {std::pair{"list order", listOrder}, std::pair{"sorted", ref[desc]},
                                      std::pair{"opposite", ref[!desc]}, std::pair{"shuffled", shuffled}}) {
      std::vector<int32_t> rows = start;
      SortPointRows(pts, rows, TKoordSortField::Jel, desc);
      EXPECT_EQ(rows, ref[desc]) << (desc ? "descending from " : "ascending from ") << name;
    }
  }
  // The keys alone order as the comparison does.
  for (int k = 0; k < 2000; ++k) {
    const std::string_view a = pts[rng() % pts.size()].Jel, b = pts[rng() % pts.size()].Jel;
    std::string ka, kb;
    AppendNaturalKey(a, ka);
    AppendNaturalKey(b, kb);
    const int c = NaturalCompare(a, b);
    EXPECT_EQ(ka.compare(kb) < 0 ? -1 : (ka == kb ? 0 : 1), c) << a << " / " << b;
  }
}

TEST(KoordSort, NumbersByValueAndTiesInListOrder) {
  TKoords pts(6);
  const double ys[] = {5, -1, 5, std::numeric_limits<double>::quiet_NaN(), 0.5, 5};
  for (size_t i = 0; i < pts.size(); ++i) pts[i].Y = ys[i];
  std::vector<int32_t> rows = {5, 4, 3, 2, 1, 0};  // a filtered or earlier order as the start
  SortPointRows(pts, rows, TKoordSortField::Y, false);
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 4, 0, 2, 5, 3}));  // a value that is no number goes last
  SortPointRows(pts, rows, TKoordSortField::Y, true);
  EXPECT_EQ(rows, (std::vector<int32_t>{3, 0, 2, 5, 4, 1}));
}

// The list's own order of its numbers: right after every kind of change, kept (the same order,
// not made again) while nothing changes a number, and shared by a copy.
TEST(KoordSort, ListKeepsItsNumberOrderUntilANumberChanges) {
  auto pt = [](const char* psz, int32_t vet = 0) {
    TKoord p;
    p.Psz = psz;
    p.Vetulet = vet;
    return p;
  };
  TKoordList list(TKoords{pt("10"), pt("2"), pt("12A"), pt("A10"), pt("2", 1), pt("A2"), pt("1/2")});
  auto numbers = [&list] {
    std::string out;
    for (const int32_t i : *list.NumberOrder()) out += std::string(list[i].Psz) + "#" + std::to_string(i) + " ";
    return out;
  };
  // Hand-ordered; the two records of "2" in list order.
  EXPECT_EQ(numbers(), "1/2#6 2#1 2#4 10#0 12A#2 A2#5 A10#3 ");
  const auto kept = list.NumberOrder();
  EXPECT_EQ(list.NumberOrder(), kept);
  TKoord moved = list[0];
  moved.Y = 5;  // not a number: the order stays
  list.Set(0, moved);
  EXPECT_EQ(list.NumberOrder(), kept);
  EXPECT_EQ(TKoordList(list).NumberOrder(), kept);
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* expected;
  } steps[] = {
      {"renumbered", [&] { TKoord p = list[0]; p.Psz = "1"; list.Set(0, p); }, "1#0 1/2#6 2#1 2#4 12A#2 A2#5 A10#3 "},
      {"appended", [&] { list.Append(pt("3")); }, "1#0 1/2#6 2#1 2#4 3#7 12A#2 A2#5 A10#3 "},
      {"merged as new", [&] { list.AddOrMergePoint(pt("b"), TMergeSettings{}); }, "1#0 1/2#6 2#1 2#4 3#7 12A#2 A2#5 A10#3 B#8 "},
      {"deleted", [&] { list.DeletePoint("2", 0); }, "1#0 1/2#5 2#3 3#6 12A#1 A2#4 A10#2 B#7 "},
      {"assigned", [&] { list.Assign(TKoords{pt("20"), pt("3")}); }, "3#1 20#0 "},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(numbers(), s.expected) << s.name;
  }
  // A caller that kept the numbers as they were hands their order back with the records.
  const auto order = list.NumberOrder();
  TKoords same = list.Items();
  same[0].Jel = "KÓD";
  list.Assign(same, order);
  EXPECT_EQ(list.NumberOrder(), order);
  list.Assign(TKoords{pt("1")}, order);  // an order of another length is not taken
  EXPECT_EQ(numbers(), "1#0 ");
}

// A renumber now and then moves its point in the kept order, appended points are sorted in when
// the order is next asked for, and many renumbers in a row leave the order to be made again.
// Each way it is the order a fresh sort gives, after every change.
TEST(KoordSort, RenumberedAndAppendedPointsKeepTheOrderRight) {
  std::mt19937 rng(5);
  const char* forms[] = {"", "A", "K12-", "0", "12/"};
  auto number = [&] { return std::string(forms[rng() % 5]) + std::to_string(rng() % 40); };
  TKoords pts(300);
  for (TKoord& p : pts) p.Psz = number();
  TKoordList list(pts);
  ASSERT_NE(list.NumberOrder(), nullptr);
  for (int step = 0; step < 100; ++step) {
    const auto held = list.NumberOrder();  // a window holding the order: it is not changed under it
    const std::vector<int32_t> before = *held;
    if (step % 7 == 3) {  // an import of a few points, one renumbered before the order is asked for
      for (int k = 0; k < 5; ++k) {
        TKoord a;
        a.Psz = number();
        list.Append(std::move(a));
      }
      TKoord last = list[static_cast<int32_t>(list.Count() - 1)];
      last.Psz = number();
      list.Set(static_cast<int32_t>(list.Count() - 1), last);
    } else {
      TKoord p = list[static_cast<int32_t>(rng() % static_cast<uint32_t>(list.Count()))];
      const int32_t i = list.IndexOfPoint(p.Psz.view(), p.Vetulet);
      p.Psz = number();
      list.Set(i, p);
    }
    std::vector<int32_t> fresh(list.Count());
    std::iota(fresh.begin(), fresh.end(), 0);
    SortPointRows(list.Items(), fresh, TKoordSortField::Psz, false);
    ASSERT_EQ(*list.NumberOrder(), fresh) << "after renumber " << step;
    EXPECT_EQ(*held, before);
  }
}

TEST(KoordSort, SearchPrefixUpperCasedAsNumbersAre) {
  struct Case {
    const char* text;
    const char* typed;
    bool match;
  } cases[] = {
      {"k12", "K1", true},  {"K12", "K12", true},  {"K1", "K12", false}, {"", "", true},
      {"ab", "", true},     {"árok 1", "ÁRO", true},  {"árok", "ARO", false},
      {"ő", "Ő", true},     {"x", "Y", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpperStartsWith(c.text, c.typed), c.match) << c.text << " / " << c.typed;
  // The same answers as upper-casing the whole text first, for every ASCII and accented form.
  for (const char* t : {"abc", "ÁBC", "ábc", "a\xc3", "ss"})
    for (const char* p : {"A", "AB", "Á", "ÁB", "S"})
      EXPECT_EQ(UpperStartsWith(t, p), UpperCaseKv(t).starts_with(p)) << t << " / " << p;
}

}  // namespace
