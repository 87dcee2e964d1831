/*
 * Turns a drawing into text records in two dialects, using a mapping that gives layers, text
 * styles and blocks their numbers. A build function makes a visitor, whose constructor writes the
 * header; Walk then hands it each visible object it can export, and the visitor appends one record
 * per object to a cp1250 buffer that the save functions write to disk in one go. The mapping is
 * kept apart from this as ini text inside an archive. Its rows must exist before a mapping is
 * loaded, because reading only fills in the values of rows already there.
 */
#include "cad/grafika_itr.h"

#include <cmath>
#include <system_error>

#include "cad/grafika_dxf.h"

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/vsstring.h"
#include "common/zlbarchive.h"

namespace kv {

using namespace cad;

namespace {

bool SameText(std::string_view a, std::string_view b) { return UpperCaseKv(a) == UpperCaseKv(b); }

// The first match wins. The pointer refers into rows, so it is good only until that vector
// changes.
const TItrRow* Find(const std::vector<TItrRow>& rows, std::string_view name) {
  for (const TItrRow& r : rows)
    if (SameText(r.Name, name)) return &r;
  return nullptr;
}

// A row whose name with "Kovandor_" in front is the layer's name.
const TItrRow* FindLayerRow(const std::vector<TItrRow>& rows, std::string_view layer) {
  for (const TItrRow& r : rows)
    if (SameText("Kovandor_" + r.Name, layer)) return &r;
  return nullptr;
}

std::string F(double v, int decimals) { return RealToText(0, decimals, v); }

// Sends (0,0) and (10,0) through the transform and measures the direction between the results, so
// the translation cancels out. The result is in radians, from -pi to pi.
double AxisAngle(const TTransform2D& t) {
  const TPoint2D a = t.Apply({0, 0}), b = t.Apply({10, 0});
  return std::atan2(b.Y - a.Y, b.X - a.X);
}


// One pass over the drawing for both dialects.
struct Visit {
  virtual ~Visit() = default;
  virtual void Line(int L, TPoint2D p0, TPoint2D p1) = 0;
  virtual void Block(int L, const std::string& name, TPoint2D at, double a) = 0;
  virtual void Text(int L, const std::string& layer, TPoint2D at, double a, const std::string& text) = 0;
};

void Walk(const TDrawing& cad, const TItrMapping& m, const TItrEnv& env, Visit& v) {
  const auto& objs = cad.Objects();
  const int64_t n = static_cast<int64_t>(objs.size());
  for (int64_t i = 0; i < n; ++i) {
    // Called before the skips below, so the count runs up to n even when objects are deleted or
    // hidden.
    if (env.Progress) env.Progress(i + 1, n);
    const TObject& o = objs[static_cast<size_t>(i)];
    if (o.Deleted) continue;
    const TLayer& layer = cad.Layers[o.Layer];
    if (!layer.Visible) continue;
    // Zero-based. A layer with no row gives 0, the same as a row whose value is 1.
    const int L = m.LayerIndex(layer.Name);
    switch (o.Kind) {
      case TObjKind::Line:
        // Only the first two points are exported; a line with fewer is dropped.
        if (o.Points.size() >= 2) v.Line(L, o.Points[0], o.Points[1]);
        break;
      case TObjKind::Block: {
        const std::string& name = cad.Block(o.Block).Name;
        v.Block(L, name, ExportedBlockPosition(name, o.Origin, env.Nearest), AxisAngle(o.Placement()));
        break;
      }
      case TObjKind::VectText: {
        const TTransform2D t = TTransform2D::Place(o.Rotation, 1, o.Origin);
        v.Text(L, layer.Name, o.Origin, AxisAngle(t), o.Text);
        break;
      }
      case TObjKind::Text: {
        if (o.Points.size() < 2) break;
        const TTransform2D t = TTransform2D::Place(o.Rotation, 1, o.Origin);
        // The anchor is worked out in the text's own axes and only then transformed, so the offset
        // turns with the text. With points (0,5) and (20,8) and height 2 the local anchor is
        // (0,6).
        v.Text(L, layer.Name, t.Apply({o.Points[0].X, o.Points[1].Y - o.Height}), AxisAngle(t), o.Text);
        break;
      }
      default:
        break;
    }
  }
}

constexpr double kDeg = 180.0 / M_PI;

struct Out {
  std::string s;
  // Converts each record as it is added, so s already holds cp1250 bytes with CRLF ends and must
  // not be converted again on saving.
  void Rec(const std::string& line) {
    s += Utf8ToCp1250(line);
    s += "\r\n";
  }
};

// Angles are written in radians here, while Itr3 writes degrees. The mapping is held by reference
// and must outlive the visitor.
struct Itr25 : Visit {
  const TItrMapping& m;
  Out out;
  explicit Itr25(const TItrMapping& mm) : m(mm) { out.Rec("1 Kovandor ITR 2.5 ASCII Export v1.0"); }
  void Line(int L, TPoint2D p0, TPoint2D p1) override {
    const std::string l = std::to_string(L);
    out.Rec("20 0 " + F(p0.X, 3) + " " + F(p0.Y, 3) + " 0 " + F(p1.X, 3) + " " + F(p1.Y, 3) + " " + l + " " + l +
            " 0.000 0.000 0 0 ");
  }
  void Block(int L, const std::string& name, TPoint2D at, double a) override {
    const std::string l = std::to_string(L);
    out.Rec("30 " + std::to_string(m.BlockType(name)) + " " + F(at.X, 3) + " " + F(at.Y, 3) + " " +
            F(a + m.BlockRotation(name) / kDeg, 6) + " " + l + " " + l + " " + std::to_string(m.BlockNumber(name)));
  }
  void Text(int L, const std::string& layer, TPoint2D at, double a, const std::string& text) override {
    const std::string l = std::to_string(L);
    out.Rec("40 " + std::to_string(m.StyleIndex(layer)) + " " + F(at.X, 3) + " " + F(at.Y, 3) + " " + F(a, 6) + " " +
            l + " " + l + " " + text);
  }
};

// Takes the same calls as Itr25 but orders the fields differently, writes angles in degrees and
// leaves out the block type.
struct Itr3 : Visit {
  const TItrMapping& m;
  Out out;
  explicit Itr3(const TItrMapping& mm) : m(mm) { out.Rec("301 Kovandor ITR 3.x ASCII Export v1.0.1 (2006.06.30)"); }
  void Line(int L, TPoint2D p0, TPoint2D p1) override {
    const std::string l = std::to_string(L);
    out.Rec("320 0 " + F(p0.X, 3) + " " + F(p0.Y, 3) + " 0.00 0 0 " + F(p1.X, 3) + " " + F(p1.Y, 3) + " 0.00 0 " + l +
            " " + l + " " + l);
  }
  void Block(int L, const std::string& name, TPoint2D at, double a) override {
    const std::string l = std::to_string(L);
    // Here a is turned into degrees and the mapped rotation added as it is: pi/2 with 45 gives
    // 135.000000. The sum is not reduced to one turn.
    out.Rec("330 " + F(at.X, 3) + " " + F(at.Y, 3) + " " + F(a * kDeg + m.BlockRotation(name), 6) + " " + l + " " + l +
            " " + std::to_string(m.BlockNumber(name)));
  }
  void Text(int L, const std::string& layer, TPoint2D at, double a, const std::string& text) override {
    const std::string l = std::to_string(L);
    out.Rec("340 " + F(at.X, 3) + " " + F(at.Y, 3) + " " + F(a * kDeg, 6) + " " + std::to_string(m.StyleIndex(layer)) +
            " " + l + " " + l + " 0 0 0 0 " + text);
  }
};

// A whole decimal number in [lo, hi]; false otherwise.
bool WholeIn(std::string_view text, int lo, int hi, int& value) {
  // value is written only on success, so a caller's old number survives a rejected text.
  const std::string t = TrimSpaces(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') neg = t[i++] == '-';
  // Refuses a lone sign and more than six digits, leading zeros included, which keeps v far from
  // overflow in the loop below.
  if (i >= t.size() || t.size() - i > 6) return false;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// The minimal ini reading the mapping needs: [section] and key=value, names without regard to case.
struct IniReader {
  // Sections and keys stay in file order with duplicates kept; names are stored in upper case for
  // Read to compare.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  explicit IniReader(std::string_view text) {
    size_t pos = 0;
    // The <= lets empty text and a last line without a newline pass through once; pos then becomes
    // size + 1 and ends the loop.
    while (pos <= text.size()) {
      size_t e = text.find('\n', pos);
      if (e == std::string_view::npos) e = text.size();
      std::string line = TrimSpaces(text.substr(pos, e - pos));
      pos = e + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line.front() == '[') {
        const size_t close = line.find(']');
        // Without a closing bracket the rest of the line is the name, so "[Layer" still opens
        // LAYER.
        sections.push_back({UpperCaseKv(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
        continue;
      }
      const size_t eq = line.find('=');
      // Also protects sections.back() below: keys ahead of the first section are ignored.
      if (eq == std::string::npos || sections.empty()) continue;
      // Splits at the first '=', so "a=b=c" gives key A and value "b=c". The value is not trimmed
      // here; WholeIn does that.
      sections.back().second.push_back({UpperCaseKv(TrimSpaces(line.substr(0, eq))), line.substr(eq + 1)});
    }
  }
  // The first match wins, and a key missing from one section is still looked for in a later one of
  // the same name. On false, value is untouched, which lets callers preset a default.
  bool Read(std::string_view section, std::string_view key, std::string& value) const {
    const std::string s = UpperCaseKv(section), k = UpperCaseKv(key);
    for (const auto& sec : sections)
      if (sec.first == s)
        for (const auto& kv : sec.second)
          if (kv.first == k) {
            value = kv.second;
            return true;
          }
    return false;
  }
};

}  // namespace

// Layer and style rows carry one value, counted from 1. Block rows carry type, number and
// rotation; the numbers run from 1 for apt to 12 for svvp.
void TItrMapping::DefaultMapping() {
  Layers.clear();
  Styles.clear();
  Blocks.clear();
  const std::pair<const char*, int> layers[] = {
      {"Alappontok", 1},     {"Reszletpontok", 2},   {"Teruletszamitas", 3},    {"Kulsoirany", 4},
      {"Reszletmeres", 5},   {"Meresivonal", 6},     {"Meresivonal_jk", 6},     {"Ortogonalispont", 7},
      {"Ortogonalispont_jk", 7}, {"Szelveny", 8},    {"Sokszogvonal", 9}};
  for (const auto& [n, v] : layers) Layers.push_back({n, {v}});
  const std::pair<const char*, int> styles[] = {{"Alappontok", 1}, {"Reszletpontok", 2},   {"Kulsoirany", 3},
                                                {"Meret", 4},      {"Teruletszamitas", 5}, {"Szelveny", 6},
                                                {"Sokszogvonal", 7}};
  for (const auto& [n, v] : styles) Styles.push_back({n, {v}});
  const char* blocks[] = {"apt",     "rpt",    "nyil",   "rptmer", "tajir", "mvindit",
                          "mvindit2", "mvderek", "mvkiho", "orker",  "svkp",  "svvp"};
  int k = 1;
  for (const char* n : blocks) Blocks.push_back({n, {1, k++, 0}});
}

// Stored values count from 1 and exported ones from 0: Kovandor_Szelveny, stored as 8 by default,
// gives 7.
int TItrMapping::LayerIndex(const std::string& layerName) const {
  const TItrRow* r = FindLayerRow(Layers, layerName);
  return r ? r->Values[0] - 1 : 0;
}

int TItrMapping::StyleIndex(const std::string& layerName) const {
  int s = 0;
  // These two layers borrow the Meret style, but a style row of their own, looked up next,
  // overrides it. With the default rows Kovandor_Meresivonal gives 3.
  if (SameText(layerName, "Kovandor_Meresivonal") || SameText(layerName, "Kovandor_Ortogonalispont"))
    if (const TItrRow* r = Find(Styles, "Meret")) s = r->Values[0] - 1;
  if (const TItrRow* r = FindLayerRow(Styles, layerName)) s = r->Values[0] - 1;
  return s;
}

int TItrMapping::BlockType(const std::string& block) const {
  const TItrRow* r = Find(Blocks, block);
  return r ? r->Values[0] - 1 : 0;
}
// Exported as stored, without the shift by one that the type gets.
int TItrMapping::BlockNumber(const std::string& block) const {
  const TItrRow* r = Find(Blocks, block);
  return r ? r->Values[1] : 0;
}
int TItrMapping::BlockRotation(const std::string& block) const {
  const TItrRow* r = Find(Blocks, block);
  return r ? r->Values[2] : 0;
}

// Writes what ReadIniText reads back, in UTF-8; a default block row comes out as "apt=1,1,0".
std::string TItrMapping::IniText() const {
  std::string s = "[Layer]\r\n";
  for (const TItrRow& r : Layers) s += r.Name + "=" + std::to_string(r.Values[0]) + "\r\n";
  s += "\r\n[Style]\r\n";
  for (const TItrRow& r : Styles) s += r.Name + "=" + std::to_string(r.Values[0]) + "\r\n";
  s += "\r\n[Block]\r\n";
  for (const TItrRow& r : Blocks)
    s += r.Name + "=" + std::to_string(r.Values[0]) + "," + std::to_string(r.Values[1]) + "," +
         std::to_string(r.Values[2]) + "\r\n";
  return s;
}

void TItrMapping::ReadIniText(std::string_view text) {
  const IniReader ini(text);
  // All changes go to a copy that replaces *this only at the end, so a bad value throws and leaves
  // the mapping as it was.
  TItrMapping next = *this;
  auto bad = [](const std::string& section, const std::string& key) {
    throw FormatError("Hibás érték a megfeleltetési fájlban: [" + section + "] " + key);
  };
  auto one = [&](std::vector<TItrRow>& rows, const char* section, int hi) {
    for (TItrRow& r : rows) {
      // A key missing from the file resets the row to 1 rather than keeping its current value. A
      // key that is present but empty is an error.
      std::string v = "1";
      ini.Read(section, r.Name, v);
      if (!WholeIn(v, 1, hi, r.Values[0])) bad(section, r.Name);
    }
  };
  one(next.Layers, "Layer", kItrLayerMax);
  one(next.Styles, "Style", kItrStyleMax);
  for (TItrRow& r : next.Blocks) {
    // A missing block gets type 1, number 1 and, through the two-part case below, rotation 0.
    std::string v = "1,1";
    ini.Read("Block", r.Name, v);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
      const size_t c = v.find(',', pos);
      parts.push_back(v.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
      if (c == std::string::npos) break;
      pos = c + 1;
    }
    // The rotation may be left out: "2,5" is read as 2,5,0. A trailing comma makes an empty third
    // part, which is rejected.
    if (parts.size() == 2) parts.push_back("0");
    // The size test has to come first, since the || chain then guards the indexing of parts.
    if (parts.size() != 3 || !WholeIn(parts[0], 1, kItrTypeMax, r.Values[0]) ||
        !WholeIn(parts[1], 0, kItrNumberMax, r.Values[1]) ||
        !WholeIn(parts[2], -kItrRotationMax, kItrRotationMax, r.Values[2]))
      bad("Block", r.Name);
  }
  *this = std::move(next);
}

void SaveMapping(const TItrMapping& m, const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  // The archive is built in the run's private folder, then written over the target whole: the
  // old file stays until the new one exists.
  const fs::path temp = MakeTempFileName();
  std::error_code ec;
  fs::remove(temp, ec);
  std::string bytes;
  try {
    TZLBArchive zlb;
    zlb.CompressionLevel = TFileCompressionLevel::fcMaximum;
    zlb.CreateArchive(temp.string());
    zlb.AddStream(kKvieEntry, Utf8ToCp1250(m.IniText()));
    // The archive has to be closed before its bytes are read back from the temporary file.
    zlb.CloseArchive();
    bytes = ReadFileBytes(temp);
  } catch (...) {
    // By now unwinding has destroyed zlb. Whatever failed is reported as a FileError naming the
    // target, not the temporary file; errors from the final write below pass through unchanged.
    fs::remove(temp, ec);
    throw FileError("A fájl nem írható: " + file.string());
  }
  fs::remove(temp, ec);
  WriteFileAtomic(file, bytes);
}

// m is touched only by the last call, so a failed open or extraction leaves it unchanged. It must
// already hold its rows, for instance from DefaultMapping.
void LoadMapping(TItrMapping& m, const std::filesystem::path& file) {
  TZLBArchive zlb;
  zlb.VerifyFileCRC = true;
  zlb.OpenArchive(file.string());
  std::string text;
  zlb.ExtractToStream(text, kKvieEntry);
  zlb.CloseArchive();
  m.ReadIniText(Cp1250ToUtf8(text));
}

std::string BuildItr25(const TDrawing& cad, const TItrMapping& m, const TItrEnv& env) {
  Itr25 v(m);
  Walk(cad, m, env, v);
  // The explicit move is needed because a member of a local object would otherwise be copied on
  // return.
  return std::move(v.out.s);
}

std::string BuildItr3(const TDrawing& cad, const TItrMapping& m, const TItrEnv& env) {
  Itr3 v(m);
  Walk(cad, m, env, v);
  return std::move(v.out.s);
}

void SaveItr25(const std::filesystem::path& file, const TDrawing& cad, const TItrMapping& m, const TItrEnv& env) {
  // The whole text is built before the write starts, so an exception during the walk leaves an
  // existing file alone.
  WriteFileAtomic(file, BuildItr25(cad, m, env));
}
void SaveItr3(const std::filesystem::path& file, const TDrawing& cad, const TItrMapping& m, const TItrEnv& env) {
  WriteFileAtomic(file, BuildItr3(cad, m, env));
}

}  // namespace kv
