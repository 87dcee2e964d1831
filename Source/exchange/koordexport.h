// Coordinate export: a chosen part of the coordinate list written to a file in one of eighteen
// formats, walked once in list order.
//
// Every format is one writer with the same shape: a header, one record per point that passes the
// filter, a trailer. The writers hand UTF-8 texts and numbers to one buffered writer (TTextOut),
// which keeps the file's own encoding (code page 1250, UTF-8 for the XML formats) and CR LF line
// ends and streams to the file, written atomically, so a failed or refused export leaves no half
// file and keeps the one it would replace.
// Nothing here shows a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/kvkj_inc.h"
#include "core/kvkj.h"

namespace kv {

// The format list of the export dialog, in its order.
enum class KoordExportFormat : int {
  Kovandor = 0,
  PszYX = 1,
  PszYXZ = 2,
  PszYXKod = 3,
  PszYXZKod = 4,
  PszXYZKod = 5,
  WgsDms = 6,
  WgsDeg = 7,
  GeoProfi = 8,
  Dxf = 9,
  Sdr = 10,
  Are = 11,
  Csv = 12,
  LandXml = 13,
  Kml = 14,
  Idex = 15,
  Gsi8 = 16,
  Gsi16 = 17,
};
inline constexpr int kKoordExportFormatCount = 18;
extern const char* const kKoordExportNames[kKoordExportFormatCount];

// The save dialog's filter ("text|mask") and default extension (".dat") of a format; vetFilter
// is the projection filter (-1 any), which names the GeoProfi extension.
std::string KoordExportFilter(KoordExportFormat f, int32_t vetFilter);
std::string KoordExportExtension(KoordExportFormat f, int32_t vetFilter);

// What the writers take besides the points.
struct TKoordExportSettings {
  int Maxtiz = 3;  // decimals of the text formats; 4 or more gives 0.1 mm GSI words
  std::string MunkaterNev, Munkaszam;
  // DXF: the template text (keh for separate entities, keh12 for the attributed block).
  std::string DxfTemplate;
  bool DxfAttrib = true, Dxf3D = true, DxfPsz = true, DxfJel = false, DxfMag = false;
  int DxfPrec = 3, DxfMagPrec = 3;
  double TextHeight = 1.0;  // scale denominator / 1000
  // SDR
  bool Sdr3D = true;
  int SdrPrec = 3;
  double Now = 0;  // the SDR header's date and time; 0 = now
  // The user's short date (CSV, KML); unset = FormatShortDate.
  std::function<std::string(double)> ShortDate;
  std::string KmlIconServer = "http://maps.google.com";  // the UI hands Options.KmlIconServer
  std::string Manufacturer, ManufacturerUrl;
};

// Points a format wrote otherwise than they are stored, so that they read back changed: a code
// cut to its field, leading zeros or end blanks that the format's readers drop. Count is every
// such point, Lines names the first kMaxLines of them (one line each).
struct TKoordExportChanges {
  static constexpr size_t kMaxLines = 20;
  int32_t Count = 0;
  std::vector<std::string> Lines;
  void Add(std::string line);
};

// An export the format cannot hold (a GSI value too long for its word, a number the reader
// would split); the text names the first such point. Nothing has been written.
class KoordExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// GSI word helpers: Text padded with "0" in front to Width characters (a longer text is cut to
// its first Width characters); the sign and the digits of |Value| x 1000 to the nearest integer
// (halves to even, 64-bit), padded to 8 or 16 digits.
std::string ZeroPad(std::string_view text, size_t width);
inline std::string ZeroPad8(std::string_view t) { return ZeroPad(t, 8); }
inline std::string ZeroPad16(std::string_view t) { return ZeroPad(t, 16); }
std::string GsiValue8(double value);
std::string GsiValue16(double value);

class TTextOut;

// One format's writer. Check gives the refusal text for a point (empty when it can be written);
// Record appends the point's lines. written is the 1-based position among the written points.
class TKoordWriter {
 public:
  virtual ~TKoordWriter() = default;
  // The refusal of what the header carries (the workspace name); empty when it can be written.
  virtual std::string CheckHeader() const { return {}; }
  virtual void Header(TTextOut& out) { (void)out; }
  virtual std::string Check(const TKoord& p) const { (void)p; return {}; }
  // Where the format's readers change a point number (leading zeros, end blanks): the number
  // as they read it back, and why, so that two numbers that read back alike are refused.
  // NumberLoss is empty for the formats that keep every number as written.
  virtual std::string NumberLoss() const { return {}; }
  virtual std::string ReadBackPsz(const TKoord& p) const { return p.Psz; }
  // The line of TKoordExportChanges for a point written otherwise than stored; empty when the
  // point reads back whole.
  virtual std::string Changed(const TKoord& p) const { (void)p; return {}; }
  virtual void Record(const TKoord& p, int32_t written, TTextOut& out) = 0;
  virtual void Trailer(TTextOut& out) { (void)out; }
};
std::unique_ptr<TKoordWriter> MakeKoordWriter(KoordExportFormat f, const TKoordExportSettings& s);

// The refusal of the first point that passes the filter and that the format cannot hold (also
// two numbers that the format's readers would read back as one, and a header text the format
// cannot hold); empty when every such point can be written.
std::string CheckKoordExport(KoordExportFormat f, const TKoords& items, const TKoordFelt& filter,
                             const TKoordExportSettings& s);

// The user stopped the export through its progress: the file was not touched (an old file of
// the name stays as it was, none is made).
class KoordExportCancelled : public std::runtime_error {
 public:
  KoordExportCancelled() : std::runtime_error("A koordináta export megszakítva") {}
};

// The export: every point of items that passes the filter, in list order. Returns the number of
// points written; changes (when given) receives the points written otherwise than stored.
// progress is told the position now and then; when it answers false the export stops.
// Throws KoordExportRefused (before the file is touched), KoordExportCancelled or FileError.
int32_t ExportKoordFile(KoordExportFormat f, const std::filesystem::path& file, const TKoords& items,
                        const TKoordFelt& filter, const TKoordExportSettings& s,
                        const std::function<bool(int64_t done, int64_t total)>& progress = {},
                        TKoordExportChanges* changes = nullptr);

// "%d  pont kiírva a(z) %s fájlba", followed by the points written otherwise than stored.
std::string ExportSummaryText(int32_t written, const std::string& file,
                              const TKoordExportChanges* changes = nullptr);

}  // namespace kv
