/*
 * Tests the editing operations on a measurement record and the reader of the observation editor's
 * fields. Record builds small records counted from 1, which the tests change in place before
 * checking references, counts and values. Angles are decimal degrees in the record and
 * degree-minute-second text in the editor, so Dms and FormatEditorAngle translate between them. A
 * value that was not given is kJkvNoValue, and an observation without a station has -1. The last
 * test writes a real file and reads it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "core/mjkedit.h"
#include "core/osszeforgat.h"

using namespace kv;

namespace {

// Stations named by `names`; each observation is (station, target, base point, T, T1, T2).
struct Obs {
  int32_t ap;
  const char* psz;
  uint8_t apt;
  double t, t1, t2;
};

TJkv Record(std::initializer_list<const char*> names, std::initializer_list<Obs> obs) {
  TJkv r;
  for (const char* n : names) {
    TJkvAp& ap = r.Ap[++r.ApCount];
    ap.Id = r.ApCount;
    ap.Psz = n;
  }
  for (const Obs& o : obs) {
    TJkvMp& m = r.Mp[++r.MpCount];
    m.Ap = o.ap;
    m.Psz = o.psz;
    m.Apt = o.apt;
    m.T = o.t, m.T1 = o.t1, m.T2 = o.t2;
  }
  return r;
}

double Dms(const char* text) { return ParseAngleDms(text); }

}  // namespace

// The record window deletes a station with RemoveStationKeepObservations.
TEST(MjkEdit, DeleteStationClosesTheGapAndOrphansItsObservations) {
  TJkv r = Record({"1", "2", "3", "4"}, {{2, "a", 1, 0, 0, 0},
                                         {3, "b", 1, 0, 0, 0},
                                         {1, "c", 0, 0, 0, 0},
                                         {4, "d", 0, 0, 0, 0},
                                         {-1, "e", 0, 0, 0, 0},
                                         {2, "f", 0, 0, 0, 0}});
  // Station 2 goes, so 3 and 4 move down to 2 and 3 with new ids. References follow: those to 2
  // become -1, 3 becomes 2, 4 becomes 3, while 1 and -1 stay.
  RemoveStationKeepObservations(r, 2);
  ASSERT_EQ(r.ApCount, 3);
  EXPECT_EQ(r.MpCount, 6);
  const char* psz[] = {"1", "3", "4"};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(r.Ap[i].Id, i);
    EXPECT_EQ(r.Ap[i].Psz, psz[i - 1]);
  }
  const int32_t ap[] = {-1, 2, 1, 3, -1, -1};
  for (int32_t j = 1; j <= 6; ++j) EXPECT_EQ(r.Mp[j].Ap, ap[j - 1]) << r.Mp[j].Psz;

  // The last station, a station without observations and an index outside change as they should.
  TJkv s = Record({"1", "2"}, {{1, "a", 1, 0, 0, 0}});
  // After this only station 1 is left, so 5 and 0 lie outside and must change nothing; the final
  // call empties the list and orphans observation a.
  RemoveStationKeepObservations(s, 2);
  EXPECT_EQ(s.ApCount, 1);
  EXPECT_EQ(s.Mp[1].Ap, 1);
  RemoveStationKeepObservations(s, 5);
  RemoveStationKeepObservations(s, 0);
  EXPECT_EQ(s.ApCount, 1);
  RemoveStationKeepObservations(s, 1);
  EXPECT_EQ(s.ApCount, 0);
  EXPECT_EQ(s.Mp[1].Ap, -1);
}

TEST(MjkEdit, DeleteObservationMovesTheRestDown) {
  TJkv r = Record({"1"}, {{1, "a", 1, 0, 0, 0}, {1, "b", 1, 0, 0, 0}, {1, "c", 1, 0, 0, 0}});
  DeleteObservation(r, 2);
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Psz, "a");
  EXPECT_EQ(r.Mp[2].Psz, "c");
  DeleteObservation(r, 3);  // outside: nothing
  EXPECT_EQ(r.MpCount, 2);
}

// The first constant is for base points, the second for the rest, so a call with one of them 0
// changes one group only. A distance of 0.0, -999.0 or no value stays as it is, since adding a
// constant would turn it into a false distance.
TEST(MjkEdit, PrismConstantsGoOnMeasuredDistancesOnly) {
  TJkv r = Record({"1"}, {{1, "A", 1, 100.0, 100.01, 99.99},
                          {1, "B", 1, 50.0, kJkvNoValue, 0.0},
                          {1, "c", 0, 20.0, 20.0, 20.0},
                          {1, "d", 0, -999.0, kJkvNoValue, kJkvNoValue}});
  ApplyPrismConstants(r, 0.05, 0);
  EXPECT_DOUBLE_EQ(r.Mp[1].T, 100.05);
  EXPECT_DOUBLE_EQ(r.Mp[1].T1, 100.06);
  EXPECT_DOUBLE_EQ(r.Mp[1].T2, 100.04);
  EXPECT_DOUBLE_EQ(r.Mp[2].T, 50.05);
  EXPECT_EQ(r.Mp[2].T1, kJkvNoValue);
  EXPECT_EQ(r.Mp[2].T2, 0.0);
  EXPECT_EQ(r.Mp[3].T, 20.0);
  ApplyPrismConstants(r, 0, -0.03);
  EXPECT_DOUBLE_EQ(r.Mp[3].T, 19.97);
  EXPECT_DOUBLE_EQ(r.Mp[3].T2, 19.97);
  EXPECT_EQ(r.Mp[4].T, -999.0);
  EXPECT_EQ(r.Mp[4].T1, kJkvNoValue);
  EXPECT_DOUBLE_EQ(r.Mp[1].T, 100.05);
}

TEST(MjkEdit, CapacitiesRefuseTheSlotBeyondTheLast) {
  TJkv r;
  EXPECT_TRUE(JkvAddStationRefusal(r).empty());
  EXPECT_TRUE(JkvAddObservationRefusal(r).empty());
  // One slot is still free here. At the capacity itself the refusal text is no longer empty and
  // names the limit.
  r.ApCount = kJkvMaxAp - 1;
  r.MpCount = kJkvMaxMp - 1;
  EXPECT_TRUE(JkvAddStationRefusal(r).empty());
  EXPECT_TRUE(JkvAddObservationRefusal(r).empty());
  r.ApCount = kJkvMaxAp;
  r.MpCount = kJkvMaxMp;
  EXPECT_NE(JkvAddStationRefusal(r).find("2000"), std::string::npos);
  EXPECT_NE(JkvAddObservationRefusal(r).find("50000"), std::string::npos);

  const TJkvMp mp = NewObservationSlot();
  EXPECT_EQ(mp.Tir, kJkvNoValue);
  EXPECT_EQ(mp.Suly, kJkvNoValue);
}

// The start itself does not count, and the leading blank is ignored, so " 10" matches "10". The
// search does not wrap round: from 3 forward, station 1 is not found again and the result is 0.
TEST(MjkEdit, SameStationSearchGoesBothWays) {
  const TJkv r = Record({"10", "11", " 10", "12"}, {});
  EXPECT_EQ(FindSameStation(r, 1, +1), 3);
  EXPECT_EQ(FindSameStation(r, 3, -1), 1);
  EXPECT_EQ(FindSameStation(r, 1, -1), 0);
  EXPECT_EQ(FindSameStation(r, 3, +1), 0);
  EXPECT_EQ(FindSameStation(r, 2, +1), 0);
}

// The second face reads a direction 180 degrees off, so it is turned back before averaging:
// 190-00-20 counts as 10-00-20, mean 10-00-10. Across 0 the shorter way decides: 359-59-50 and
// 0-00-10 give 0-00-00, not 180. These cases put the warning limit between 20 and 30 seconds of
// difference.
TEST(MjkEdit, FaceMeans) {
  struct Case {
    const char* l1;
    const char* l2;
    const char* mean;
    bool warn;
  } dirs[] = {
      {"10-00-00", "190-00-20", "10-00-10", false},
      {"10-00-00", "190-00-40", "10-00-20", true},
      {"359-59-50", "180-00-10", "0-00-00", false},  // both sides of 0
      {"0-00-10", "179-59-40", "359-59-55", true},
      {"200-00-00", "20-00-10", "200-00-05", false},
  };
  for (const Case& c : dirs) {
    bool warn = false;
    const double m = FaceMeanDirection(Dms(c.l1), Dms(c.l2), warn);
    EXPECT_GE(m, 0.0) << c.l1;
    EXPECT_LT(m, 360.0) << c.l1;
    EXPECT_EQ(FormatEditorAngle(0, m), c.mean) << c.l1 << " " << c.l2;
    EXPECT_EQ(warn, c.warn) << c.l1 << " " << c.l2;
  }
  // Starts as true, so the call has to clear it. The loop below carries the flag from case to
  // case, so there it must be set both ways.
  bool warn = true;
  EXPECT_EQ(FaceMeanDirection(Dms("359-59-50"), Dms("180-00-10"), warn), 0.0);  // 0, not 360
  EXPECT_FALSE(warn);

  struct VCase {
    const char* v1;
    const char* v2;
    bool elevation;
    const char* mean;
    bool warn;
  } verts[] = {
      {"87-43-28", "272-16-32", false, "87-43-28", false},
      {"87-43-00", "272-16-20", false, "87-43-20", true},
      {"2-16-32", "177-43-28", true, "2-16-32", false},
      {"0-00-10", "180-00-10", true, "0-00-00", false},  // elevation on both sides of 0
  };
  for (const VCase& c : verts) {
    // The second face is turned back as 360 minus a zenith, or 180 minus an elevation. So
    // 272-16-20 counts as 87-43-40, and its mean with 87-43-00 is 87-43-20, with a warning at 40
    // seconds. In the last case 180-00-10 counts as -0-00-10, and the mean with 0-00-10 is 0.
    const double m = FaceMeanVertical(Dms(c.v1), Dms(c.v2), c.elevation, warn);
    EXPECT_EQ(FormatEditorAngle(0, m), c.mean) << c.v1 << " " << c.v2;
    EXPECT_EQ(warn, c.warn) << c.v1 << " " << c.v2;
  }

  EXPECT_DOUBLE_EQ(FaceMeanDistance(100.00, 100.04, warn), 100.02);
  EXPECT_FALSE(warn);
  // In doubles 100.05 - 100.00 comes out slightly below 0.05, so a plain comparison with 0.05
  // would miss this warning.
  FaceMeanDistance(100.00, 100.05, warn);
  EXPECT_TRUE(warn);

  EXPECT_EQ(FormatEditorAngle(0, OtherFaceDirection(Dms("180-00-00"))), "0-00-00");
  EXPECT_EQ(FormatEditorAngle(0, OtherFaceDirection(Dms("10-20-30"))), "190-20-30");
  EXPECT_EQ(FormatEditorAngle(0, OtherFaceVertical(Dms("87-43-28"), false)), "272-16-32");
  EXPECT_EQ(FormatEditorAngle(0, OtherFaceVertical(Dms("2-16-32"), true)), "177-43-28");
  // Elevation 359-00-00 is 1 degree below the horizon: 180 - 359 = -179, brought back into the
  // circle as 181.
  EXPECT_EQ(FormatEditorAngle(0, OtherFaceVertical(Dms("359-00-00"), true)), "181-00-00");
}

TEST(MjkEdit, ReadsTheObservationEditorsFields) {
  TMpEditInput in;
  in.Psz = "k12";
  in.Jel = "kő";
  in.L = "10-00-10";
  in.Z1 = "87-43-28";
  in.Z2 = "272-16-32";
  in.Z = "87-43-28";
  in.T = "100.000";
  in.Jm = "1.5";
  in.Apt = true;
  TJkvMp mp = NewObservationSlot();
  // A value left in Tir must not outlive newly read fields; it comes back as no value.
  mp.Tir = 12.0;
  TMpEditError err;
  ASSERT_TRUE(ReadObservationInput(in, mp, err)) << err.Message;
  EXPECT_EQ(mp.Psz, "K12");
  EXPECT_EQ(mp.Jel, "KŐ");
  EXPECT_EQ(mp.Apt, 1);
  EXPECT_EQ(mp.L1, kJkvNoValue);  // only the mean direction was given
  EXPECT_EQ(mp.L2, kJkvNoValue);
  EXPECT_NEAR(mp.L, 10 + 10.0 / 3600, 1e-12);
  EXPECT_NEAR(mp.Z2, 272 + 16.0 / 60 + 32.0 / 3600, 1e-12);
  EXPECT_EQ(mp.T, 100.0);
  EXPECT_EQ(mp.T1, kJkvNoValue);
  EXPECT_EQ(mp.Jm, 1.5);
  EXPECT_EQ(mp.Tir, kJkvNoValue);

  // Horizontal distances become slope distances through the mean zenith.
  in.Horizontal = true;
  in.T1 = in.T2 = "100.000";
  in.Z = "";  // reads 90-00-00
  ASSERT_TRUE(ReadObservationInput(in, mp, err));
  EXPECT_DOUBLE_EQ(mp.Z, 90.0);
  EXPECT_NEAR(mp.T, 100.0, 1e-12);
  // The slope distance is the horizontal one over the sine of the zenith: 100 / sin 80 = 101.543.
  // T1 gives the same although Z1 still holds 87-43-28, so the mean Z serves for it too.
  in.Z = "80-00-00";
  ASSERT_TRUE(ReadObservationInput(in, mp, err));
  EXPECT_NEAR(mp.T, 100.0 / std::sin(DegToRad(80.0)), 1e-9);
  EXPECT_NEAR(mp.T1, 101.543, 5e-4);
  // Elevation angles: 10 degrees above the horizon is a zenith of 80.
  in.Elevation = true;
  in.Z = "10-00-00";
  in.Z1 = "10-00-00";
  in.Z2 = "170-00-00";
  // Elevations turn into zeniths as 90 minus the angle: 10 gives 80, and 170 on the second face
  // gives -80, which becomes 280, so that the two faces again add up to 360.
  ASSERT_TRUE(ReadObservationInput(in, mp, err));
  EXPECT_DOUBLE_EQ(mp.Z, 80.0);
  EXPECT_DOUBLE_EQ(mp.Z1, 80.0);
  EXPECT_DOUBLE_EQ(mp.Z2, 280.0);
  EXPECT_NEAR(mp.T, 101.543, 5e-4);
  // Z stays at 10-00-00 and is now read as a zenith. With Horizontal still set, this is the valid
  // input that the refusals below start from.
  in.Elevation = false;
  in.Z1 = in.Z2 = "";

  // An empty mean direction is no value, never a valid 0.
  in.L = "";
  ASSERT_TRUE(ReadObservationInput(in, mp, err));
  EXPECT_EQ(mp.L, kJkvNoValue);

  // A null message marks a vertical sight: the sine of a zenith of 0 or 180 vanishes, so no slope
  // distance follows from a horizontal one. An elevation of 90 is the same as a zenith of 0.
  struct Bad {
    std::function<void(TMpEditInput&)> change;
    const char* message;
    TMpEditField field;
  } bad[] = {
      {[](TMpEditInput& i) { i.Psz = " "; }, "Nem adott meg pontszámot", TMpEditField::Psz},
      {[](TMpEditInput& i) { i.L1 = "360-00-00", i.L2 = "180-00-00"; }, "Hibás irányérték", TMpEditField::L1},
      {[](TMpEditInput& i) { i.L1 = "0-00-00", i.L2 = "-1"; }, "Hibás irányérték", TMpEditField::L2},
      {[](TMpEditInput& i) { i.L = "400"; }, "Hibás irányérték", TMpEditField::L},
      {[](TMpEditInput& i) { i.Z1 = "90", i.Z2 = "370"; }, "Hibás zenitszög", TMpEditField::Z2},
      {[](TMpEditInput& i) { i.Z = "-5"; }, "Hibás zenitszög", TMpEditField::Z},
      // A zenith too large for any angle gives no height difference: refused where it is typed.
      {[](TMpEditInput& i) { i.Z = "1e308"; }, "Hibás zenitszög", TMpEditField::Z},
      {[](TMpEditInput& i) { i.Z = "90-00-1e308"; }, "Hibás zenitszög", TMpEditField::Z},
      {[](TMpEditInput& i) { i.Z1 = "1e308", i.Z2 = "270"; }, "Hibás zenitszög", TMpEditField::Z1},
      {[](TMpEditInput& i) { i.T1 = "-1"; }, "Hibás távolság", TMpEditField::T1},
      {[](TMpEditInput& i) { i.T = "-0.5"; }, "Hibás távolság", TMpEditField::T},
      {[](TMpEditInput& i) { i.Z = "0-00-00"; }, nullptr, TMpEditField::Z},
      {[](TMpEditInput& i) { i.Z = "180-00-00", i.T1 = i.T2 = ""; }, nullptr, TMpEditField::Z},
      {[](TMpEditInput& i) { i.Elevation = true, i.Z = "90-00-00"; }, nullptr, TMpEditField::Z},
  };
  for (const Bad& b : bad) {
    TMpEditInput i = in;
    b.change(i);
    // A refusal has to leave the observation untouched, without any half-read fields, so out is
    // compared with a copy.
    TJkvMp before = mp, out = mp;
    TMpEditError e;
    EXPECT_FALSE(ReadObservationInput(i, out, e)) << (b.message ? b.message : "vertical");
    EXPECT_EQ(e.Field, b.field) << e.Message;
    if (b.message)
      EXPECT_EQ(e.Message, b.message);
    else
      EXPECT_NE(e.Message.find("vízszintes távolság"), std::string::npos) << e.Message;
    EXPECT_EQ(out, before);
  }
  // A vertical sight is fine as long as the distance is a slope distance.
  in.Horizontal = false;
  in.Z = "0-00-00";
  EXPECT_TRUE(ReadObservationInput(in, mp, err));
}

TEST(MjkEdit, SeveralObservationsChangeOnlyWhatWasGiven) {
  TJkv r = Record({"1"}, {{1, "a", 0, 0, 0, 0}, {1, "b", 1, 0, 0, 0}, {1, "c", 0, 0, 0, 0}});
  r.Mp[1].Jel = "X";
  r.Mp[1].Jm = 1.2;
  const TJkv before = r;
  // Empty or blank text and -1 mean leave as it is, so "X" and 1.2 survive.
  EditObservations(r, {1, 2}, "", " ", -1);
  EXPECT_TRUE(JkvEqual(r, before));
  // Position 9 lies beyond the 3 observations and is skipped; 2 is not listed and stays the same.
  EditObservations(r, {1, 3, 9}, "vas", "1.65", 1);
  EXPECT_EQ(r.Mp[1].Jel, "VAS");
  EXPECT_EQ(r.Mp[3].Jm, 1.65);
  EXPECT_EQ(r.Mp[3].Apt, 1);
  EXPECT_EQ(r.Mp[2], before.Mp[2]);
}

TEST(MjkEdit, FreeGeoProjectLines) {
  TJkv r = Record({"ÁP 1"}, {{1, "12", 1, 0, 0, 0}, {-1, "13", 0, 0, 0, 0}});
  r.Ap[1].H = 1.4567;
  r.Ap[1].Jel = "KŐ";
  r.Ap[1].Datum = EncodeDate(2005, 3, 15);
  r.Mp[1].L = 12.5;
  r.Mp[1].Z = 90.123456;
  r.Mp[1].T = 100.0;
  r.Mp[1].Jm = 1.5;
  r.Mp[1].Jel = "a,b";
  const auto file = std::filesystem::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "mjkedit.fgproj";
  {
    // Key 5 lies beyond the two observations written now, so replacing key by key would leave it
    // behind: the section has to be emptied while [other] stays.
    std::ofstream old(file, std::ios::binary);
    old << "[observations]\r\n5=stale\r\n[other]\r\nx=1\r\n";
  }
  WriteFreeGeoProject(r, file);
  std::ifstream f(file, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string text = Cp1250ToUtf8(ss.str());
  // Keys count from 0 in the file. A text that is empty or holds a blank or a comma appears in
  // quotes, and 1.4567 is rounded to 1.457.
  EXPECT_NE(text.find("[stations]\r\n0=\"ÁP 1\",1.457,KŐ,\"\",2005.03.15.,-1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0=0,12,\"a,b\",12.5000,90.1235,100.000,1.500,1,-1\r\n"), std::string::npos) << text;
  // Station positions are written one lower, 1 as 0, but an orphan's -1 stays -1 and does not
  // become -2.
  EXPECT_NE(text.find("1=-1,13,\"\",0.0000,0.0000,0.000,0.000,0,-1\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("stale"), std::string::npos);  // a previous project's observations do not survive
  EXPECT_NE(text.find("x=1"), std::string::npos);
  std::filesystem::remove(file);
}
