// The network window's sets built from a field book whose face II lines are readings of their
// own (zenith angle above 180, direction in face II): the observations come from exact
// coordinates, so the adjusted new point must be the true one in 2D and in 3D.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "adjust/kiegy2.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180 / kPi;

struct Yxz {
  double y, x, z;
};

// Stations A, B, C of known position and height sight each other and the new point P. Station
// A reads every target in face I and again in face II, each reading a line of its own; B's
// second set-up reads in face II only; C's lines are face pairs whose means are already
// reduced. Orientation zero of each set 10 degrees, instrument and signal heights 1.5.
struct Book {
  TJkv rec;
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  ScriptedUiPort port;
  UiPortScope scope{port};
  std::map<std::string, Yxz> truth = {
      {"A", {5000, 1000, 120}}, {"B", {5400, 1100, 118}}, {"C", {5350, 700, 121}}, {"P", {5200, 1300, 125}}};

  Book() {
    opt.PointStoreAsk = false;
    opt.DoTszVet = false;
    opt.Maxtiz = 3;
    for (const char* k : {"A", "B", "C"}) {
      TKoord p;
      p.Psz = k;
      p.Y = truth[k].y;
      p.X = truth[k].x;
      p.Z = truth[k].z;
      p.Apt = 1;
      p.Forras = 1;
      koord.Append(p);
    }
    int32_t a = Station("A");
    for (const char* t : {"B", "C", "P"}) Obs(a, t, 1);
    for (const char* t : {"B", "C", "P"}) Obs(a, t, 2);
    int32_t b = Station("B");
    for (const char* t : {"A", "P"}) Obs(b, t, 1);
    b = Station("B");
    for (const char* t : {"C", "P"}) Obs(b, t, 2);
    const int32_t c = Station("C");
    for (const char* t : {"A", "B", "P"}) Obs(c, t, 0);
  }
  int32_t Station(const std::string& psz) {
    const int32_t i = ++rec.ApCount;
    rec.Ap[i].Id = i;
    rec.Ap[i].Psz = psz;
    rec.Ap[i].H = 1.5;
    return i;
  }
  double Bearing(const std::string& a, const std::string& b) {
    return std::fmod(std::atan2(truth[b].y - truth[a].y, truth[b].x - truth[a].x) * kDeg + 360, 360);
  }
  double Horiz(const std::string& a, const std::string& b) {
    return std::hypot(truth[b].y - truth[a].y, truth[b].x - truth[a].x);
  }
  double Zenith(const std::string& a, const std::string& b) {
    return std::atan2(Horiz(a, b), truth[b].z - truth[a].z) * kDeg;  // instrument = signal height
  }
  // face 1 or 2: a reading of that face on a line of its own; 0: a face pair with its means
  void Obs(int32_t st, const std::string& to, int face) {
    const int32_t j = ++rec.MpCount;
    TJkvMp& m = rec.Mp[j];
    const std::string& from = rec.Ap[st].Psz;
    m.Ap = st;
    m.Psz = to;
    m.Apt = 1;
    m.Jm = 1.5;
    const double l = std::fmod(Bearing(from, to) - 10 + 360, 360), z = Zenith(from, to);
    const double s = std::hypot(Horiz(from, to), truth[to].z - truth[from].z);
    m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
    if (face == 2) {
      m.L = std::fmod(l + 180, 360);
      m.Z = 360 - z;
    } else {
      m.L = l;
      m.Z = z;
    }
    if (face == 0) {
      m.L1 = l;
      m.L2 = std::fmod(l + 180, 360);
      m.Z1 = z;
      m.Z2 = 360 - z;
      m.T1 = m.T2 = s;
    }
    m.T = s;
  }
  TKiegyEnv Env() { return TKiegyEnv{rec, rec, koord, opt, log, 0, 0, [] { return 46000.0; }}; }
};

TEST(Kiegy2Faces, FaceTwoLinesOfTheirOwnAdjustToTheTruePoint) {
  for (const bool is3D : {false, true}) {
    Book book;
    const TKiegyPoints pts = FillKiegyPoints(book.Env());
    TKiegySettings s;
    s.Is3D = is3D;
    TGkf net;
    std::string msg;
    int st = 0, ob = 0;
    ASSERT_TRUE(BuildKiegyNetwork(book.Env(), pts, s, net, msg, st, ob)) << msg;
    // A's face II lines are turned into face I beside its face I lines; B's second set, of face
    // II readings only, and C's reduced means stay as read
    ASSERT_EQ(net.directions.size(), 13u);
    for (const TGkfDirection& d : net.directions) {
      const std::string& from = book.rec.Ap[d.station].Psz;
      const double faceOne = std::fmod(book.Bearing(from, d.target) - 10 + 360, 360);
      const double want = d.station == 3 ? std::fmod(faceOne + 180, 360) : faceOne;
      EXPECT_NEAR(std::remainder(d.value - want, 360), 0, 1e-9) << from << " " << d.target;
    }
    if (!is3D) {
      ASSERT_EQ(net.distances.size(), 13u);
      for (const TGkfDistance& d : net.distances)
        EXPECT_NEAR(d.value, book.Horiz(book.rec.Ap[d.station].Psz, d.target), 1e-6) << d.target;
    } else {
      ASSERT_EQ(net.zangles.size(), 13u);
    }
    TKiegyRunHooks hooks;
    TKoords got;
    std::vector<std::string> notes = {"?"};
    hooks.Notes = [&](const std::vector<std::string>& n) { notes = n; };
    hooks.Accept = [&](const TKoords& p, const TYXZArray&) {
      got = p;
      return false;
    };
    const TKiegyOutcome out = RunKiegy2(book.Env(), pts, s, false, hooks);
    ASSERT_EQ(out, TKiegyOutcome::Rejected) << (book.port.shown.empty() ? "" : book.port.shown[0].text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Psz, "P");
    EXPECT_NEAR(got[0].Y, 5200, 1e-4) << is3D;
    EXPECT_NEAR(got[0].X, 1300, 1e-4) << is3D;
    if (is3D) {
      EXPECT_NEAR(got[0].Z, 125, 1e-4);
    }
    EXPECT_TRUE(notes.empty());  // nothing left out
  }
}

// A book that gave C's distances horizontal, without a zenith (GeoEasy code 11 alone): they are
// horizontal distances in either dimension, never slope distances at 90 degrees, and the
// network still gives the true point.
TEST(Kiegy2Faces, DistancesWithoutZenithAreHorizontal) {
  for (const bool is3D : {false, true}) {
    Book book;
    int withoutZenith = 0;
    for (int32_t j = 1; j <= book.rec.MpCount; ++j) {
      TJkvMp& m = book.rec.Mp[j];
      if (book.rec.Ap[m.Ap].Psz != "C") continue;
      m.Z = m.Z1 = m.Z2 = kJkvNoValue;
      m.T = m.T1 = m.T2 = book.Horiz("C", m.Psz);
      ++withoutZenith;
    }
    ASSERT_EQ(withoutZenith, 3);
    const TKiegyPoints pts = FillKiegyPoints(book.Env());
    TKiegySettings s;
    s.Is3D = is3D;
    TGkf net;
    std::string msg;
    int st = 0, ob = 0;
    ASSERT_TRUE(BuildKiegyNetwork(book.Env(), pts, s, net, msg, st, ob)) << msg;
    if (is3D) {
      ASSERT_EQ(net.distances.size(), 3u);
      EXPECT_EQ(net.sdistances.size(), 10u);
      EXPECT_EQ(net.zangles.size(), 10u);
    } else {
      ASSERT_EQ(net.distances.size(), 13u);
    }
    for (const TGkfDistance& d : net.distances)
      EXPECT_NEAR(d.value, book.Horiz(book.rec.Ap[d.station].Psz, d.target), 1e-6) << d.target;
    TKiegyRunHooks hooks;
    TKoords got;
    hooks.Accept = [&](const TKoords& p, const TYXZArray&) {
      got = p;
      return false;
    };
    ASSERT_EQ(RunKiegy2(book.Env(), pts, s, false, hooks), TKiegyOutcome::Rejected)
        << (book.port.shown.empty() ? "" : book.port.shown[0].text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].Y, 5200, 1e-4) << is3D;
    EXPECT_NEAR(got[0].X, 1300, 1e-4) << is3D;
    if (is3D) {
      EXPECT_NEAR(got[0].Z, 125, 1e-4);
    }
  }
}

TEST(Kiegy2Faces, WhatTheEngineLeftOutIsToldInLines) {
  TGkfAdjustResult r;
  EXPECT_TRUE(AdjustNotes(r).empty());
  r.leftOut = {"A - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között",
               "B álláspont tájékozása: minden iránya kimaradt, ezért nincs tájékozási ismeretlene"};
  const std::vector<std::string> lines = AdjustNotes(r);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Kihagyott mérések (2, nem vettek részt a kiegyenlítésben):");
  EXPECT_EQ(lines[1], r.leftOut[0]);
  EXPECT_EQ(lines[2], r.leftOut[1]);
}

}  // namespace
}  // namespace kv
