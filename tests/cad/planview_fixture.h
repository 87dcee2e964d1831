// The small workspace "proba" of the plan-view tests, put into the program's globals: four base
// points on a 100 m square, three detail points, a record with sights both ways and one way, a
// direction-only sight and a distance 32 m off, a measurement line with points before, beside and
// beyond it, and the drawing and sheet files of tests/data/planview.
#pragma once

#include <filesystem>
#include <string>

#include "common/kvmx_types.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/mvonal.h"
#include "core/options.h"

namespace kvtest {

inline kv::TKoord Pt(const std::string& psz, double y, double x, uint8_t apt, const std::string& jel = "",
                     int32_t vet = 0) {
  kv::TKoord p;
  p.Psz = psz;
  p.Y = y;
  p.X = x;
  p.Apt = apt;
  p.Jel = jel;
  p.Vetulet = vet;
  return p;
}

inline kv::TJkvMp Sight(int32_t ap, const std::string& psz, double t, double z = 90) {
  kv::TJkvMp m;
  m.Ap = ap;
  m.Psz = psz;
  m.T = t;
  m.Z = z;
  return m;
}

// Fills the globals; returns the workspace folder (a fresh copy under the temporary folder).
inline std::filesystem::path LoadProbaWorkspace(const std::string& tag) {
  namespace fs = std::filesystem;
  using namespace kv;
  const fs::path dir = fs::temp_directory_path() / ("planview_" + tag) / "proba";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"proba.kvdr", "proba.kvsc"})
    fs::copy_file(fs::path(KV_TEST_DATA) / "planview" / f, dir / f);

  Options = TOptions(dir.parent_path() / "Kovandor.ini");
  Options.WorkspaceDir = dir.string() + "/";
  Options.GraphScale = 1;
  Options.TavGraphMode = 1;
  Options.ShowPointCode = true;
  Options.ErrDistGraph = true;
  Options.ErrShowMessage = true;
  Options.ErrDistLimit = 10;
  Options.Drawing = true;
  Options.Hatter = 0xFFFFFF;  // white paper
  Options.Halo = 0xE0E0E0;
  const int32_t colours[5] = {0x0000C0, 0x006000, 0x800080, 0x808000, 0x404040};
  for (int i = 0; i < 5; ++i) {
    Options.Foliak[static_cast<size_t>(i)].Nev = "F" + std::to_string(i + 1);
    Options.Foliak[static_cast<size_t>(i)].Szin = colours[i];
    Options.Foliak[static_cast<size_t>(i)].Be = true;
  }
  Munkater.Clear();
  Munkater.Nev = "proba";
  Munkater.Vetulet = 0;

  KoordList.Assign({
      Pt("101", 650000, 240000, 1, "K"),
      Pt("102", 650100, 240000, 1),
      Pt("103", 650100, 240100, 1),
      Pt("104", 650000, 240100, 1),
      Pt("1", 650050, 240050, 0, "FA"),
      Pt("2", 650020, 240080, 0),
      Pt("3", 650080, 240030, 0),
      Pt("W", 650050, 240050, 0, "", 6),  // another projection: not drawn
  });

  Jkv.Clear();
  Jkv.ApCount = 2;
  Jkv.Ap[1].Id = 1;
  Jkv.Ap[1].Psz = "101";
  Jkv.Ap[1].Mjk = "jkv1";
  Jkv.Ap[2].Id = 2;
  Jkv.Ap[2].Psz = "102";
  const TJkvMp obs[] = {
      Sight(1, "102", 100.0),     // measured both ways
      Sight(1, "103", 141.42),    // one way only
      Sight(1, "104", 0),         // direction only
      Sight(1, "1", 70.71),       // detail point
      Sight(1, "2", 50.0),        // 82.46 by the coordinates: a gross error
      Sight(1, "999", 10.0),      // not in the list
      Sight(2, "101", 100.0),
  };
  Jkv.MpCount = 0;
  for (const TJkvMp& m : obs) Jkv.Mp[++Jkv.MpCount] = m;

  TMvonal line;
  line.Kezdo = "101";
  line.Veg = "102";
  line.Hossz = 100;
  line.Pontok = {
      {"11", "KUT", 30, 5, 0, 0},   // left of the line (north)
      {"12", "", 60, -4, 0, 0},     // right of it
      {"13", "", -5, 2, 0, 0},      // before the start
      {"14", "", 110, 3, 0, 0},     // beyond the end
  };
  SaveMvonalakTo(dir / "proba.kvmv", {line});
  Mvonalak.clear();
  return dir;
}

}  // namespace kvtest
