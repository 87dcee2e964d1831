// The coordinate export's files byte for byte: every format, with its settings' variants, of a
// list of awkward points, against the files the export wrote before its writers were made faster.
// A writer may change how it builds its bytes, never the bytes (KV_WRITE_GOLDEN=1 writes the files
// anew, for a change of a format that is meant).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "common/datetime.h"
#include "core/kvkjfile.h"
#include "exchange/koordexport.h"
#include "exchange/export_settings.h"
#include "kvvetulet/kvvetulet.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(KV_TEST_DATA) / "export_golden";
const fs::path kRes = fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "dxf";

TKoord P(std::string psz, double y, double x, double z, std::string jel, uint8_t apt, int vet = 0, int src = 2) {
  TKoord p;
  p.Psz = std::move(psz);
  p.Y = y;
  p.X = x;
  p.Z = z;
  p.Jel = std::move(jel);
  p.Apt = apt;
  p.Vetulet = vet;
  p.Forras = src;
  p.Datum = EncodeDate(2026, 12, 15);
  return p;
}

// Long names, negative and huge numbers, Hungarian letters, missing heights and codes, texts with
// blanks, quotes and separators, values on a rounding edge; the last five in WGS84.
TKoords Fixture() {
  TKoords v = {
      P("1", 650123.456, 240987.654, 105.25, "CÖVEK", 1),
      P("ŐRHÁZ-2", 650200.0005, 240100.0015, 0, "FA", 1),
      P("HOSSZÚPONTSZÁM-12345", 651000.1, 241000.2, 99.999, "KERÍTÉSSAROK-ŐRHÁZ12", 1, 0, 0),
      P("NEG", -1234.5678, -0.0004, -3.25, "K", 1),
      P("HUGE", 123456789.987654, 98765432.123456, 1e6 + 0.0005, "NAGY", 1),
      P("TINY", 0.00049, -0.0005, 0.0015, "", 1),
      P("0012", 1.0625, 1.1875, 2.5, "07", 1),
      P("BL 1", 10, 20, 30, "FA KERT", 1),
      P("SEMI", 11, 21, 31, "A;B", 1, 3, 5),
      P("COMMA", 12, 22, 32, "X,Y", 1),
      P("Q\"1", 13, 23, 33, "MAG\"\"", 1),
      P("A&<>", 14, 24, 34, "]]>", 1),
      P("DOT", 15, 25, 0, "K.1", 1),
      P("ÁRVÍZTŰRŐ", 16.5, 26.5, 0, "tükörfúrógép", 1, 1, 19),
      P("űő", 17.25, 27.75, 1.5, "ÉÁ", 1, 2, 11),
      P("", 18, 28, 38, "K", 1),
      P("END ", 19, 29, 39, "45°", 1),
      P("DETAIL", 650300.5, 240300.25, 101.125, "R", 0),
      P("=P1", 20, 30, 40, "a=b", 1),
      P("W1", 0, 0, 0, "GPS", 1, 6),
      P("W2", 0, 0, 0, "", 1, 6),
      P("W&3", 0, 0, 0, "a]]>b & \"c\"", 1, 6),
      P("W 4", 0, 0, 0, " X", 1, 6),
      P("W5", 0, 0, 0, "NEG", 1, 6),
  };
  v[8].Mjk = "1. lap";
  v[8].Szjk = "Sz;1";
  v[8].ErPsz = "E\"1";
  v[13].Mjk = "M";
  const double geo[][3] = {{47.5, 19.05, 150.25}, {46.123456, 17.654321, 0}, {48.0, 22.9, -12.5},
                           {47.1, 18.2, 5.5}, {-33.9, -70.6, 1234.567}};
  for (int i = 0; i < 5; ++i) {
    TKoord& p = v[v.size() - 5 + static_cast<size_t>(i)];
    double x, y, z;
    WgsToEur(geo[i][0] * M_PI / 180, geo[i][1] * M_PI / 180, geo[i][2], &x, &y, &z);
    p.X = x;
    p.Y = y;
    p.Z = z;
  }
  return v;
}

TKoordExportSettings Settings() { return kvtest::ExportSettings(); }

struct Variant {
  const char* file;
  KoordExportFormat f;
  int vet;  // projection filter, -1 any
  int apt;  // kind filter, -1 any
  void (*tune)(TKoordExportSettings&);
};

// The points a format takes, in list order: each one that the format refuses, alone or beside
// those taken before it, is left out.
TKoords Accepted(KoordExportFormat f, const TKoords& all, const TKoordFelt& filter, const TKoordExportSettings& s) {
  TKoords ok;
  for (const TKoord& p : all) {
    if (!MatchKoordFilter(filter, p)) continue;
    ok.push_back(p);
    if (!CheckKoordExport(f, ok, filter, s).empty()) ok.pop_back();
  }
  return ok;
}

}  // namespace

TEST(KoordExportGolden, EveryFormatByteForByte) {
  using F = KoordExportFormat;
  auto none = [](TKoordExportSettings&) {};
  const Variant variants[] = {
      {"f00.kvkj", F::Kovandor, -1, -1, none},
      {"f01.dat", F::PszYX, 0, -1, none},
      {"f02.dat", F::PszYXZ, 0, -1, none},
      {"f02_m1.dat", F::PszYXZ, -1, -1, [](TKoordExportSettings& s) { s.Maxtiz = 1; }},
      {"f03.dat", F::PszYXKod, -1, 1, none},
      {"f04.dat", F::PszYXZKod, -1, -1, none},
      {"f04_m4.dat", F::PszYXZKod, -1, -1, [](TKoordExportSettings& s) { s.Maxtiz = 4; }},
      {"f05.dat", F::PszXYZKod, 6, -1, none},
      {"f06.dat", F::WgsDms, 6, -1, none},
      {"f07.dat", F::WgsDeg, 6, -1, none},
      {"f08.eov", F::GeoProfi, 0, -1, none},
      {"f09_keh12.dxf", F::Dxf, 0, -1,
       [](TKoordExportSettings& s) {
         s.DxfTemplate = ReadFileBytes(kRes / "keh12");
         s.DxfJel = s.DxfMag = true;
       }},
      {"f09_keh.dxf", F::Dxf, 0, -1,
       [](TKoordExportSettings& s) {
         s.DxfTemplate = ReadFileBytes(kRes / "keh");
         s.DxfAttrib = false;
         s.Dxf3D = false;
         s.DxfJel = s.DxfMag = true;
         s.DxfPrec = 2;
         s.DxfMagPrec = 1;
         s.TextHeight = 0.5;
       }},
      {"f10.sdr", F::Sdr, 0, -1, none},
      {"f10_2d.sdr", F::Sdr, -1, -1,
       [](TKoordExportSettings& s) {
         s.Sdr3D = false;
         s.SdrPrec = 2;
       }},
      {"f11.are", F::Are, -1, -1, none},
      {"f12.csv", F::Csv, -1, -1, none},
      {"f13.xml", F::LandXml, -1, -1, none},
      {"f14.kml", F::Kml, 6, -1, none},
      {"f15.idx", F::Idex, -1, -1, none},
      {"f16.gsi", F::Gsi8, -1, -1, none},
      {"f16_m4.gsi", F::Gsi8, -1, -1, [](TKoordExportSettings& s) { s.Maxtiz = 4; }},
      {"f17.gsi", F::Gsi16, -1, -1, none},
      {"f17_m4.gsi", F::Gsi16, -1, -1, [](TKoordExportSettings& s) { s.Maxtiz = 4; }},
  };
  const bool write = std::getenv("KV_WRITE_GOLDEN") != nullptr;
  const fs::path tmp = fs::temp_directory_path() / "kv_koordexport_golden";
  fs::create_directories(tmp);
  const TKoords all = Fixture();
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.file);
    TKoordExportSettings s = Settings();
    v.tune(s);
    TKoordFelt filter;
    filter.Vetulet = v.vet;
    filter.Apt = v.apt;
    const TKoords pts = Accepted(v.f, all, filter, s);
    ASSERT_GE(pts.size(), 3u);
    const fs::path out = tmp / v.file;
    ExportKoordFile(v.f, out, pts, filter, s);
    if (write) {
      fs::create_directories(kGolden);
      fs::copy_file(out, kGolden / v.file, fs::copy_options::overwrite_existing);
      continue;
    }
    ASSERT_TRUE(fs::exists(kGolden / v.file));
    const std::string want = ReadFileBytes(kGolden / v.file), got = ReadFileBytes(out);
    if (v.f == F::Kovandor) {
      // A zlib stream: the same records, whatever the compressor's choices.
      EXPECT_EQ(DecodeKvkj(got), DecodeKvkj(want));
      continue;
    }
    EXPECT_EQ(got, want);
  }
  fs::remove_all(tmp);
}
