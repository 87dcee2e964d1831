// What the exchange library's tests share: fixture paths, scratch files, the settings
// switch of the point-code mapping, and records built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/angutils.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/importnote.h"
#include "common/inifile.h"
#include "common/kvmx_types.h"

namespace kvtest {

inline std::string Data(const std::string& rel) { return std::string(KV_TEST_DATA) + "/kvmx/" + rel; }

inline std::string Scratch(const std::string& name) { return kv::GetTempFolder() + name; }

inline void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The point-code mapping of the settings file: switch and table.
inline void SetPointSigns(bool on, const std::vector<std::string>& lines = {}) {
  std::filesystem::create_directories(kv::SettingsFolder());
  kv::TIniFile ini(kv::SettingsFolder() / "Kovandor.ini");
  ini.WriteBool("Pontjel", "MjkKodPontjel", on);
  ini.WriteStreamLines("Pontjel", "Lista", lines);
  ini.UpdateFile();
}

// Tests of readers run with the mapping off, so that codes come back as written.
class KvmxTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPointSigns(false); }
};

inline double Dms(double packed) { return kv::DmsToDeg(packed); }

// One arc second, for comparing angles read from packed text.
inline constexpr double kSec = 1.0 / 3600.0;

inline kv::TJkvAp& Station(kv::TJkv& r, const std::string& psz, const std::string& jel, double h, double date) {
  kv::TJkvAp& a = r.Ap[++r.ApCount];
  a = kv::TJkvAp{};
  a.Id = r.ApCount;
  a.Psz = psz;
  a.Jel = jel;
  a.H = h;
  a.Datum = date;
  a.Zk = kv::kJkvNoValue;
  a.Tag = 1;
  return a;
}

inline kv::TJkvMp& Obs(kv::TJkv& r, int32_t ap, const std::string& psz, const std::string& jel, bool base, double jm) {
  kv::TJkvMp& m = r.Mp[++r.MpCount];
  m = kv::TJkvMp{};
  m.Ap = ap;
  m.Psz = psz;
  m.Jel = jel;
  m.Apt = base ? 1 : 0;
  m.Jm = jm;
  m.L1 = m.L2 = m.L = m.Z1 = m.Z2 = m.Z = m.T1 = m.T2 = m.T = kv::kJkvNoValue;
  m.Tir = kv::kJkvNoValue;
  return m;
}

inline bool Near(double a, double b, double tol) {
  if (a == kv::kJkvNoValue || b == kv::kJkvNoValue) return a == b;
  return std::fabs(a - b) <= tol;
}

}  // namespace kvtest
