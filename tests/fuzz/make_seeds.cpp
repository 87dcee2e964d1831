// Writes the seed corpora of the fuzz targets whose formats the program writes itself: every seed
// comes from the program's own writers, as a surveyor's job would leave it (Hungarian names, the
// usual sizes), inflated where the target takes the inflated content. Run once, by hand, after a
// format changes: `cmake --build build --target kv_make_fuzz_seeds && build/bin/kv_make_fuzz_seeds
// tests/fuzz/seeds`; the files are committed.
#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adjust/trafo.h"
#include "adjust/wgseov.h"
#include "common/kvmx_types.h"
#include "common/zstream.h"
#include "core/kvdr.h"
#include "core/kvkjfile.h"
#include "core/mvonal.h"
#include "core/naplo.h"
#include "kvmx/kvmj.h"
#include "report/kvdf.h"
#include "report/rptdoc.h"

namespace fs = std::filesystem;

namespace {

fs::path g_out;

void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(g_out / folder);
  std::ofstream(g_out / folder / name, std::ios::binary) << bytes;
}

std::string Slurp(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

kv::TKoords Points(int n) {
  kv::TKoords out;
  for (int i = 0; i < n; ++i) {
    kv::TKoord p;
    p.Psz = i % 7 == 0 ? "ŐR" + std::to_string(i) : std::to_string(1000 + i);
    p.Y = 650000.0 + 12.345 * i;
    p.X = 240000.0 - 7.891 * i;
    p.Z = i % 3 ? 120.0 + 0.01 * i : 0.0;
    p.Apt = i % 5 == 0;
    p.Jel = i % 4 ? "KERÍTÉS" : "";
    p.Vetulet = 0;
    p.Datum = 45000.5 + i;
    p.Forras = uint8_t(i % 20);
    p.Mjk = i % 2 ? "MJK1" : "";
    p.Szjk = "APT";
    out.push_back(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  g_out = argv[1];

  // Coordinate lists, inflated.
  for (int n : {0, 3, 40}) Put("kvkj_raw", "lista" + std::to_string(n) + ".bin", kv::ZDecompress(kv::EncodeKvkj(Points(n))));

  // Measurement records, inflated: two stations with their observations.
  {
    auto rec = std::make_unique<kv::TJkv>();
    for (int s = 1; s <= 2; ++s) {
      kv::TJkvAp& ap = rec->Ap[s];
      ap.Id = s;
      ap.Psz = s == 1 ? "101" : "ŐR2";
      ap.Jel = "ÁP";
      ap.Zk = s == 1 ? 12.3456 : -99999;
      ap.H = 1.52;
      ap.Datum = 45000;
      ap.Mjk = "Gödöllő";
      ap.Fn = "Kovács";
      ap.Tag = 1;
    }
    rec->ApCount = 2;
    for (int j = 1; j <= 6; ++j) {
      kv::TJkvMp& mp = rec->Mp[j];
      mp.Ap = j <= 3 ? 1 : 2;
      mp.Psz = std::to_string(2000 + j);
      mp.Jel = j % 2 ? "KŐ" : "";
      mp.Apt = j == 1;
      mp.L1 = 10.0 * j;
      mp.L2 = 190.0 * j - 180.0 * (j - 1);
      mp.L = mp.L1;
      mp.Z1 = 90.5;
      mp.Z2 = 269.5;
      mp.Z = 90.5;
      mp.T1 = mp.T2 = mp.T = 50.0 + j;
      mp.Suly = 1;
      mp.Tir = -99999;
      mp.Jm = 1.6;
    }
    rec->MpCount = 6;
    const fs::path tmp = fs::temp_directory_path() / "kv_seed.kvmj";
    kvmj_save(*rec, tmp.string());
    Put("kvmj_raw", "ket_allaspont.bin", kv::ZDecompress(Slurp(tmp)));
    fs::remove(tmp);
  }

  // Documents, inflated: a listing page with texts, lines, a frame and a picture.
  {
    kv::RptDocument doc;
    doc.title = "Koordináta jegyzék";
    kv::RptPage page;
    page.texts.push_back({QRectF(20, 20, 170, 8), "Koordináta jegyzék - Gödöllő", kv::RptFace::Sans, 14, true});
    for (int i = 0; i < 5; ++i)
      page.texts.push_back({QRectF(20, 35 + 5 * i, 170, 5), QString("%1  650123.45  240987.65").arg(1000 + i),
                            kv::RptFace::Mono, 9});
    page.lines.push_back({QPointF(20, 30), QPointF(190, 30), 0.3});
    page.shapes.push_back({kv::RptShapeKind::Rect, QRectF(15, 15, 180, 267), 0.5});
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    kv::RptPicture pic;
    if (kv::MakeRptPicture(img, QRectF(170, 270, 10, 10), pic)) page.pictures.push_back(pic);
    doc.pages = {page, kv::RptPage{}};
    kv::TKvdfInfo info;
    info.UserName = "Kovács János";
    info.Company = "Példa Földmérő Kft.";
    info.Munkater = "Gödöllő";
    info.Munkaszam = "12/2024";
    info.Created = 45000.25;
    Put("kvdf_raw", "jegyzek.bin", kv::ZDecompress(kv::EncodeKvdf(info, doc)));
    doc.pages.resize(1);
    doc.pages[0].pictures.clear();
    Put("kvdf_raw", "egy_oldal.bin", kv::ZDecompress(kv::EncodeKvdf(info, doc)));
  }

  // Calculation logs, as stored and inflated.
  {
    kv::NaploPages pages;
    pages[0] = {"Tájékozás: 101", std::string(80, '='), "  2001   12-34-56   150.123", ""};
    pages[1] = {"Poláris részletpontok", "  3001  650123.456  240987.654"};
    pages[4] = {"Terület: 1234.56 m2"};
    const std::string content = kv::NaploContent(pages);
    Put("kvlg", "naplo.kvlg", kv::ZCompress(content, 9));
    Put("kvlg", "naplo.bin", content);
    Put("kvlg", "ures.kvlg", kv::ZCompress(kv::NaploContent({}), 9));
  }

  // Measurement lines: the file, its content and the ASCII export.
  {
    kv::TMvonal l;
    l.Kezdo = "101";
    l.Veg = "ŐR2";
    l.Hossz = 99.87;
    l.Szamitva = true;
    l.Pontok = {{"1", "KERÍTÉS", 10.5, 2.25, 650010.0, 240002.0}, {"2", "", 55.0, -3.5, 0, 0}};
    const std::vector<kv::TMvonal> lines = {l, kv::TMvonal{"A", "B", 5, {}, false}};
    Put("kvmv", "vonalak.kvmv", kv::ZCompress(kv::MvonalakToBytes(lines), 9));
    Put("kvmv", "vonalak.bin", kv::MvonalakToBytes(lines));
    Put("kvmv", "vonalak.kvmva", kv::MvonalakToText(lines));
  }

  // The drawing file: traverses and areas as the windows store them.
  {
    const fs::path tmp = fs::temp_directory_path() / "kv_seed.kvdr";
    fs::remove(tmp);
    kv::SaveTraverseTo(tmp, "Sokszög 1", 1, 2, 3, {"101", "2001", "2002", "ŐR2"});
    kv::SaveTraverseTo(tmp, "Beillesztett", 2, 1, 1, {"A", "B", "C", "D", "E"});
    kv::SaveAreaTo(tmp, "Telek 12/3", {"1", "2", "3", "4"});
    Put("kvdr", "rajz.kvdr", Slurp(tmp));
    fs::remove(tmp);
  }

  // Transformation parameters: a fitted plane set and a WGS84-EOV set.
  {
    kv::TTrafoPrm p;
    p.Src = 0;
    p.Dst = 1;
    p.S1[0] = 650000;
    p.S1[1] = 240000;
    p.S2[0] = 650010.5;
    p.S2[1] = 239990.25;
    p.R12[0][0] = p.R12[1][1] = 0.99999;
    p.R12[0][1] = 0.0001;
    p.R12[1][0] = -0.0001;
    p.R21[0][0] = p.R21[1][1] = 1.00001;
    p.MeY = 0.012;
    p.MeX = 0.015;
    p.MeT = 0.019;
    const fs::path tmp = fs::temp_directory_path() / "kv_seed.kvtr";
    kv::SaveKvtr(tmp, p);
    Put("kvtr", "parameterek.kvtr", Slurp(tmp));
    Put("kvtr", "parameterek.bin", std::string(kv::kKvtrMagic) + kv::EncodeTrafoPrm(p));
    fs::remove(tmp);

    kv::TWgsEovPrm w;
    w.Name = "gödöllő.wep";
    for (int i = 0; i < 3; ++i) {
      w.S1[i] = 4000000.0 + 1000.0 * i;
      w.S2[i] = 4000050.0 + 1000.0 * i;
      w.R12[i][i] = w.R21[i][i] = 1.0;
    }
    w.MeanErrors[0] = 0.02;
    w.Kind = 1;
    w.Date = 45000.5;
    Put("wep", "godollo.wep", kv::EncodeWgsEovPrm(w));
  }

  // A dat polygon as a surveyor types it: blanks, tabs, a line without X.
  Put("dat", "terulet.dat", "1 650000.00 240000.00\r\n2\t650100.00\t240000.00\r\n3 650100.00 240100.00\r\n"
                            "4   650000.00   240100.00\r\nrossz sor\r\n5 650050.00\r\n");
  return 0;
}
