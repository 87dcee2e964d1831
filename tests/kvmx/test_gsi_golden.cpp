// The GSI readers' whole output, pinned for books of every shape the other tests hold, for long
// books made by repeating one in the form instruments write, and for seeded random books: the
// record field by field, the import note, the error list written beside the book and the boxes
// shown. The other tests work their values out from the lines; these say that a change inside the
// readers left every byte of what they give as it was. The digests are in gsi/golden.txt.
// KV_GSI_DUMP=<folder> writes every output there in full, to compare two builds byte for byte;
// KV_GSI_GOLDEN=<file> writes the digests of this build to that file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "common/datetime.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx/leica_1610.h"
#include "kvmx/leica_gsi.h"
#include "kvmx_fixtures.h"

using namespace kv;

namespace {

// Turns control bytes, bytes from 7F up and the backslash into \x and two hex digits, so a line
// end inside a field cannot look like a new line of the dump. Escaping the backslash keeps a name
// that holds the text \x41 apart from an escaped byte. The unsigned cast matters where char is
// signed: FA would otherwise print as FFFFFFFA and overrun the four characters expected.
std::string Escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '\\') {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Num(double v) {
  char b[40];
  // Fifteen digits, not every bit: a last-bit difference of the maths library on another machine
  // must not read as a change of the reader.
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

std::string Replaced(std::string s, const std::string& what, const std::string& by) {
  // The search goes on after the inserted text, so a replacement that contains the sought text
  // does not loop. An empty search text, which would match everywhere, leaves the string as it is.
  for (size_t p = 0; !what.empty() && (p = s.find(what, p)) != std::string::npos; p += by.size()) s.replace(p, what.size(), by);
  return s;
}

using Reader = std::function<bool(const std::string&, TJkv&)>;

// One book read, all it gives written out.
std::string Dump(const std::string& file, const Reader& read) {
  const std::string list = file + ".hiba.txt";
  // A list left by an earlier reading of the same file would otherwise be dumped as if this
  // reading had written it.
  std::filesystem::remove_all(list);
  ScriptedUiPort ui;
  // The port collects the message boxes for the dump. It is declared before the scope and so
  // outlives it.
  UiPortScope scope(ui);
  TJkv r;
  std::ostringstream o;
  // An exception becomes a line of the dump, and whatever the record held at that moment is still
  // written out below.
  try {
    o << "result " << read(file, r) << "\n";
  } catch (const std::exception& e) {
    o << "thrown " << e.what() << "\n";
  }
  const double today = Today(), fileDate = FileDateOnly(file);
  // Dates that change from run to run are replaced by words, or the digest would hold for one day
  // only. Today is tested first, so a station dated by a file written the same day prints today,
  // not filedate.
  auto date = [&](double d) { return d == today ? std::string("today") : d == fileDate ? std::string("filedate") : Num(d); };
  for (const std::string& h : r.Header) o << "header " << Escaped(h) << "\n";
  o << "stations " << r.ApCount << "\n";
  // Stations and observations count from 1 up to and including their count.
  for (int32_t i = 1; i <= r.ApCount; ++i) {
    const TJkvAp& a = r.Ap[i];
    o << "A" << i << " " << a.Id << "|" << Escaped(a.Psz) << "|" << Escaped(a.Jel) << "|" << Num(a.Zk) << "|"
      << Num(a.H) << "|" << date(a.Datum) << "|" << Escaped(a.Mjk) << "|" << Escaped(a.Fn) << "|" << Escaped(a.Ar)
      << "|" << Escaped(a.Instr) << "|" << Escaped(a.Info) << "|" << int(a.Tag) << "|" << int(a.RpCalc) << "\n";
  }
  o << "observations " << r.MpCount << "\n";
  for (int32_t j = 1; j <= r.MpCount; ++j) {
    const TJkvMp& m = r.Mp[j];
    o << "M" << j << " " << m.Ap << "|" << Escaped(m.Psz) << "|" << Escaped(m.Jel) << "|" << int(m.Apt);
    for (const double v : {m.L1, m.L2, m.L, m.Z1, m.Z2, m.Z, m.T1, m.T2, m.T, m.Suly, m.Tir, m.Jm}) o << "|" << Num(v);
    o << "|" << m.Elt << "|" << m.EltCm << "\n";
  }
  // The folder of the book differs between machines, so the failure text and the boxes have it
  // replaced by a fixed mark before they are hashed.
  const std::string dir = std::filesystem::path(file).parent_path().string() + "/";
  o << "failure " << Escaped(Replaced(ImportFailureText(), dir, "<dir>/")) << "\n";
  for (const std::string& t : ImportSkippedTexts()) o << "skipped " << Escaped(t) << "\n";
  for (const std::string& t : ImportAssumedTexts()) o << "assumed " << Escaped(t) << "\n";
  for (const std::string& t : ImportRemarkTexts()) o << "remark " << Escaped(t) << "\n";
  // The list is read before it is removed below; none stands for a reading that wrote no list.
  o << "list " << (std::filesystem::is_regular_file(list) ? Escaped(ReadFileBytes(list)) : std::string("none")) << "\n";
  for (const ScriptedUiPort::Shown& s : ui.shown)
    o << "box " << int(s.kind) << "|" << Escaped(s.caption) << "|" << Escaped(Replaced(s.text, dir, "<dir>/")) << "\n";
  std::filesystem::remove_all(list);
  return o.str();
}

// The words of a line as the splitter gives them, in both widths.
std::string DumpWords(std::string_view line) {
  std::string o;
  // Both widths are tried on every line, so a GSI-8 line is also split as GSI-16 and the other way
  // round. The words found are printed even when the split reports a bad piece.
  for (const size_t width : {size_t{8}, size_t{16}}) {
    std::vector<TGsiWord> words;
    std::string bad;
    const bool whole = SplitGsiBlock(line, width, words, bad);
    o += std::to_string(width) + (whole ? " whole" : " bad " + Escaped(bad));
    for (const TGsiWord& w : words) {
      o += " [" + std::to_string(w.index) + "|" + std::string(1, w.unit) + "|" + std::to_string(w.sign) + "|" +
           Escaped(w.raw) + "|" + Escaped(w.data) + "|";
      // A word whose data is no number makes GsiNumber throw; the message takes the number's
      // place, so the wording of the refusal is pinned too.
      try {
        o += Num(GsiNumber(w));
      } catch (const std::exception& e) {
        o += e.what();
      }
      o += "]";
    }
    o += "\n";
  }
  return o;
}

uint64_t Fnv(std::string_view s) {
  // Each byte is mixed in by xor and then a multiplication that wraps modulo 2^64, so the order of
  // the bytes counts. The constants are part of the stored digests: changing one makes every entry
  // of golden.txt useless.
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Reads pairs of name and digest separated by blanks, so neither may contain one. When a name
// occurs twice the later entry wins. If the file cannot be opened the map stays empty and the
// checks fail on their missing names.
std::map<std::string, std::string> Golden() {
  std::map<std::string, std::string> g;
  std::ifstream in(kvtest::Data("gsi/golden.txt"));
  std::string name, digest;
  while (in >> name >> digest) g[name] = digest;
  return g;
}

// The length in bytes stands before the hash, so outputs of different length differ even if their
// hashes agree. The buffer holds the longest form: 20 digits, a colon, 16 hex digits and the end
// mark.
std::string Digest(const std::string& out) {
  char b[48];
  std::snprintf(b, sizeof b, "%zu:%016llx", out.size(), static_cast<unsigned long long>(Fnv(out)));
  return b;
}

// Each output against its digest; written out in full when asked.
void Check(const std::string& name, const std::string& out) {
  // Loaded once, at the first check of the run.
  static const std::map<std::string, std::string> golden = Golden();
  // The dump comes before any comparison, so a failing output is written in full as well.
  if (const char* dir = std::getenv("KV_GSI_DUMP")) {
    std::filesystem::create_directories(dir);
    std::ofstream(std::filesystem::path(dir) / (name + ".txt"), std::ios::binary) << out;
  }
  // In this mode nothing is compared and the check passes. Digests are appended, so a second run
  // into the same file adds its entries after the old ones, and Golden then takes the newer.
  if (const char* file = std::getenv("KV_GSI_GOLDEN")) {
    std::ofstream(file, std::ios::app) << name << " " << Digest(out) << "\n";
    return;
  }
  const auto it = golden.find(name);
  // A fatal assertion leaves only this function; the calling test goes on with its next book.
  ASSERT_NE(it, golden.end()) << name;
  EXPECT_EQ(Digest(out), it->second) << name << "\n" << out.substr(0, 4000);
}

bool Gsi(const std::string& f, TJkv& r) { return import_gsi_mjk(f, r); }
bool L1610(const std::string& f, TJkv& r) { return ImportLeica1610Mjk(f, r, true); }

// Writes the bytes to a scratch file, reads it, checks the dump and removes the file. The name is
// both the key in golden.txt and the file's name, so it must hold no blank and must not be used
// for two different books.
void CheckBook(const std::string& name, const std::string& bytes, const Reader& read = Gsi) {
  const std::string file = kvtest::Scratch(name + ".gsi");
  kvtest::WriteBytes(file, bytes);
  Check(name, Dump(file, read));
  std::filesystem::remove(file);
}

// The head brings its own sign, and the value follows in sixteen digits with leading zeros:
// W16("87..10+", 1300) gives 87..10+0000000000001300. Values must not be negative, or a minus sign
// would land among the digits.
std::string W16(const char* head, long long value) {
  char b[40];
  std::snprintf(b, sizeof b, "%s%016lld", head, value);
  return b;
}

std::string Padded(const std::string& data, size_t width, char with = '0') {
  // Data longer than the width comes back whole, not cut, so the word then breaks the fixed width.
  return data.size() >= width ? data : std::string(width - data.size(), with) + data;
}

// Seeded, the same on every machine.
struct Rng {
  uint64_t s;
  uint32_t Next() {
    // A linear congruential step that relies on unsigned wrap modulo 2^64. Only the upper 31 bits
    // are given out, as the low bits of such a generator repeat after short periods.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 33);
  }
  // Gives 0 to n - 1, so n must be positive. Below, Chance and Pick each use up one step of the
  // generator; an added or removed draw changes everything drawn after it.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  bool Chance(int perMille) { return Below(1000) < perMille; }
  template <typename T, size_t N>
  const T& Pick(const T (&a)[N]) { return a[Below(static_cast<int>(N))]; }
};

class GsiGolden : public kvtest::KvmxTest {};

}  // namespace

TEST_F(GsiGolden, Fixtures) {
  const char* const gsi[] = {"allas8", "allas_nelkul16", "gon16", "kodblokk16", "kodblokk_allas16", "koord_blokk16",
                             "koord_blokk8", "l1610", "meres16", "valtott16", "valtott8", "vegyes8", "vizszintes16",
                             "vizszintes8", "wild8"};
  // Every fixture is read without and with the code mapping, and the .signs suffix keeps the two
  // results under separate names.
  for (const bool signs : {false, true}) {
    kvtest::SetPointSigns(signs, {"FA=12", "KO=7", "fapo=99"});
    for (const char* f : gsi) {
      // The fixture is read from a copy because Dump deletes the error list beside the book, and a
      // reader may create one there.
      const std::string copy = kvtest::Scratch(std::string(f) + ".gsi");
      std::filesystem::copy_file(kvtest::Data(std::string("gsi/") + f + ".gsi"), copy,
                                 std::filesystem::copy_options::overwrite_existing);
      const std::string tag = std::string(f) + (signs ? ".signs" : "");
      Check(tag, Dump(copy, Gsi));
      // The same copy goes to the 1610 reader as well, GSI-16 books included, so its answer to
      // books of the other width is pinned too.
      Check(tag + ".1610", Dump(copy, L1610));
    }
    Check(std::string("detect_leica") + (signs ? ".signs" : ""), Dump(kvtest::Data("detect/leica.gsi"), Gsi));
  }
  // Switches the mapping off again so that it does not carry over to later tests.
  kvtest::SetPointSigns(false);
}

// The books the other tests write, as they write them.
TEST_F(GsiGolden, TestBooks) {
  const std::string station = "*110001+0000000000000ST1 88..10+0000000000001500\r\n";
  // Each entry is appended to the station line above to form a book. The entry with NUL bytes
  // states its length, 73, because a plain literal would end at the first NUL; its literals are
  // split after \0 so that the digits 21 are not taken into an octal escape.
  const std::string lines[] = {
      "*110002+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000 31..00+0000000000012345 "
      "87..10+0000000000001300",
      "*110002+0000000000000p1a,21.324+0000000001234567,22.324+0000000009000000,31..00+0000000000012345",
      "*110002+0000000000000P1A\t21.324+0000000001234567\t\t22.324+0000000009000000 \t31..00+0000000000012345 ",
      "*110002+P1 21.324+1234567 22.324+9000000 31..00+12345 87..10+1300",
      "*110002+00000000STNC (1) 21.324+0000000001234567 22.324+0000000009000000",
      "*110002+0000000000000P1A 21.322+0000000010000000 22.323+0000000009050000 31..06+0000000000123456 "
      "87..11+0000000000001000",
      "*110002+0000000000000P1A 21.325+0000000016000000 22.324+0000000009000000 31..08+0000000001234567 "
      "87..10-0000000000000200",
      "*110002+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000 31..00+0000000000000000",
      "*110002+0000000000000P1A 22.324+0000000009000000 31..00+1234567890123456",
      "*110002+0000000000000P1A 21.324+0000000035959599 22.324+0000000009000000 31..00+0987654321098765",
      "*110002+0000000000000P1A 21.324+0000000001234567 71....+00000000000000FA 72....+00000000000000KO",
      "*110002+0000000000000P1A 88..10+0000000000001600 21.324+0000000001234567 51..1.+0000000000000000",
      "110002+000000P1 21.324+01234567 22.324+09000000 31..00+00012345",
      std::string("*110002+0000000000000P1A\0" "21.324+0000000001234567\0\0" "22.324+0000000009000000", 73),
      "*110002+0000000000000P1B xx 21.324+0000000001234567\r\n"
      "*110003+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000",
  };
  // Names come from the position in the list: an entry put in the middle would shift all later
  // ones onto the digests of their neighbours, so new shapes belong at the end.
  int k = 0;
  for (const std::string& l : lines) CheckBook("shape" + std::to_string(++k), station + l + "\r\n");
  // These are whole books, without the station line in front. Some angles are just outside the
  // sexagesimal range: 9018610 is 90°18'61.0", 9061000 has 61 minutes and 35959610 is
  // 359°59'61.0". The last entries hold no block at all: nothing, a byte order mark, bare
  // asterisks, or the DOS end-of-file byte.
  const char* const bad[] = {
      "*110001+0000000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.324+00000000123A5670\r\n",
      "*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.324+00000000123A5670\r\n",
      "*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.321+0000000012345670\r\n",
      "410001+00000002 42....+00000100\r\n110002+00000101 21.324+00000000 31..02+00012345\r\n",
      "*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.324+0000000009018610\r\n",
      "*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 22.324+0000000009061000\r\n",
      "410001+00000002 42....+00000100\r\n110002+00000101 21.324+35959610\r\n",
      "",
      "\xEF\xBB\xBF",
      "*",
      "*\r\n*\r\n",
      "\x1a",
  };
  k = 0;
  for (const char* b : bad) CheckBook("bad" + std::to_string(++k), b);
  // Point 101 is sighted once before the block with word 88 and in both faces after it, at 0° and
  // 180° with zeniths of 90° and 270°.
  CheckBook("before",
            "*110001+0000000000000101 21.324+0000000000000000 22.324+0000000009000000\r\n"
            "*110002+0000000000000100 88..10+0000000000001500\r\n"
            "*110003+0000000000000101 21.324+0000000000000000 22.324+0000000009000000\r\n"
            "*110004+0000000000000101 21.324+0000000018000000 22.324+0000000027000000\r\n");
  // Two good fixtures with the DOS end-of-file byte added after their last line.
  for (const char* f : {"wild8", "gon16"})
    CheckBook(std::string("eof_") + f, ReadFileBytes(kvtest::Data(std::string("gsi/") + f + ".gsi")) + "\x1a");
  const std::string st =
      "*110001+0000000000000ST1 84..10+0000000001000000 85..10+0000000005000000 86..10+0000000000100000 "
      "88..10+0000000000001500\r\n";
  const std::string two =
      "*110002+00000000000000P1 21.324+0000000027000000 22.324+0000000027000000 31..00+0000000000010000 "
      "87..10+0000000000001500\r\n";
  const std::string one =
      "*110003+00000000000000P1 21.324+0000000009000000 22.324+0000000009000000 31..00+0000000000010000 "
      "87..10+0000000000001500\r\n";
  CheckBook("order12", st + one + two);
  CheckBook("order21", st + two + one);
  // One book mixes CR LF, LF, a CR in front of CR LF, and a last line with no end at all.
  CheckBook("ends",
            "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
            "*110002+00000000000000P1 21.324+0000000001000000 22.324+0000000009000000\n"
            "*110003+00000000000000P2 21.324+0000000002000000 22.324+0000000009000000\r"
            "\r\n"
            "*110004+00000000000000P3 21.324+0000000003000000 22.324+0000000009000000\n"
            "*110005+00000000000000P9 21.324+0000000018000000 22.324+0000000027000000");
  const std::string u16 =
      "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
      "*110002+00000000000K\xC3\xBAtf\xC5\x91 21.324+0000000001000000 22.324+0000000009000000\r\n";
  const std::string u8 =
      "410001+00000002 42....+00000ST1\r\n"
      "110002+000K\xC3\xBAtf\xC5\x91 21.324+01000000 22.324+09000000\r\n";
  // In UTF-8 a padded name has more bytes than letters: 000Kútfő is eight letters but ten bytes.
  // The mark in front is what tells these books from the CP1250 one below, where a letter is one
  // byte.
  CheckBook("utf8_16", "\xEF\xBB\xBF" + u16);
  CheckBook("utf8_8", "\xEF\xBB\xBF" + u8);
  CheckBook("cp1250_16", "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
                         "*110002+00000000000K\xFAtf\xF5 21.324+0000000001000000 22.324+0000000009000000\r\n");
  // The station block for ST2 carries a piece that is no word, with a sighting before it and one
  // after, so the dump shows where the second sighting ends up.
  CheckBook("piece",
            "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
            "*110002+000000000000000A 21.324+0000000001000000 22.324+0000000009000000\r\n"
            "*110003+0000000000000ST2 (x) 88..10+0000000000001500\r\n"
            "*110004+000000000000000B 21.324+0000000001000000 22.324+0000000009000000\r\n");
  // The names fill all sixteen characters, and the two targets differ in the last one alone; a
  // comparison that stopped earlier would take them for the same point.
  CheckBook("longnames",
            "*110001+ABCDEFGHIJKLMNOP 88..10+0000000000001500\r\n"
            "*110002+QRSTUVWXYZABCDEF 21.324+0000000001000000 22.324+0000000009000000\r\n"
            "*110003+QRSTUVWXYZABCDEG 21.324+0000000001000000 22.324+0000000009000000\r\n");
  // Twenty targets in face I, their face IIs in reverse, separators of every kind, one alone.
  {
    const char* const seps[] = {" ", ",", "\t"};
    auto block = [&](int line, const std::string& name, long long hz, long long v, long long mm, const char* sep) {
      char id[8];
      std::snprintf(id, sizeof id, "%04d", line % 10000);
      return "*11" + std::string(id) + "+" + Padded(name, 16) + sep + W16("21.324+", hz) + sep + W16("22.324+", v) +
             sep + W16("31..00+", mm) + sep + W16("87..10+", 1300) + "\r\n";
    };
    std::string book = "*110001+0000000000000ST1 88..10+0000000000001500 \r\n";
    int line = 1;
    for (int t = 1; t <= 20; ++t)
      book += block(++line, "p" + std::to_string(t), t * 100000LL + 30000, 9000000, 10000 + t, seps[t % 3]);
    for (int t = 20; t >= 1; --t)
      book += block(++line, "P" + std::to_string(t), (t + 180) * 100000LL + 30020, 27000000, 10002 + t, seps[t % 3]);
    book += block(++line, "P99", 18000000, 27000000, 10000, " ");
    CheckBook("round", book);
  }
}

// The long books of the reading-in-parts test, with lone CR line ends too, and broken ones.
TEST_F(GsiGolden, LongTestBooks) {
  for (const int stations : {35, 70})
    for (const bool crOnly : {false, true}) {
      // The counter numbers the blocks and, as each block is one line, ends as the number of lines
      // in the book; the broken copies below rely on that.
      int line = 0;
      auto id = [&](const char* kind) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "*%s%04d+", kind, ++line % 10000);
        return std::string(buf);
      };
      // The target lambda reads separator and line end by reference, so form or alone must set
      // them before each call.
      const char* sep = " ";
      const char* eol = "\r\n";
      auto target = [&](const std::string& name, long long hz, long long v, long long mm, bool height, bool shortWord) {
        std::string l = id("11") + (shortWord ? name : Padded(name, 16)) + sep + W16("21.324+", hz) + sep +
                        W16("22.324+", v) + sep + W16("31..00+", mm);
        if (height) l += sep + W16("87..10+", 1300);
        return l + eol;
      };
      std::string book;
      // A sighting in face II with no partner in face I. It restores the plain separator and line
      // end, since the last target may have left a tab or a bare LF.
      auto alone = [&](const std::string& name) {
        sep = " ";
        eol = "\r\n";
        book += target(name, 18000000, 27000000, 5000, true, false);
      };
      auto name = [](int t) { return (t % 7 == 0 ? "p" : "P") + std::to_string(t); };
      for (int s = 1; s <= stations; ++s) {
        book += id("11") + Padded("S" + std::to_string(s), 16) + " " + W16("88..10+", 1500) + "\r\n";
        if (s % 2 == 0) book += id("41") + Padded("3", 16) + " " + W16("42....+", 1700 + s) + "\r\n";
        // Whole seconds in tenths, 490 at most; with the 20 added for face II that is 51.0", so no
        // sum runs over into the minutes.
        const long long sec = (s % 50) * 10;
        auto form = [&](int t) {
          sep = t % 5 == 0 ? "\t" : " ";
          eol = s % 3 == 0 ? "\n" : "\r\n";
        };
        for (int t = 1; t <= 70; ++t) {
          form(t);
          book += target(name(t), t * 100000LL + 30000 + sec, 9000000, 10000 + t, t % 3 != 0, t % 11 == 0);
        }
        // In the middle station the lone sighting falls between the two face rounds; another one
        // closes the book.
        if (s == stations / 2) alone("X" + std::to_string(s));
        for (int t = 70; t >= 1; --t) {
          form(t);
          book += target(name(t), (t + 180) * 100000LL + 30020 + sec, 27000000, 10002 + t, t % 3 != 0, t % 11 == 0);
        }
      }
      alone("X" + std::to_string(stations));
      // Leaves a single CR at every line end: the LF of a CR LF pair is dropped, while a bare LF
      // is turned into CR.
      if (crOnly) {
        std::string cr;
        for (size_t k = 0; k < book.size(); ++k)
          if (book[k] == '\n') {
            if (k == 0 || book[k - 1] != '\r') cr += '\r';
          } else {
            cr += book[k];
          }
        book = std::move(cr);
      }
      const std::string tag = "parts" + std::to_string(stations) + (crOnly ? "cr" : "");
      CheckBook(tag, book);
      // One copy is broken near its start, in the third line, the other with five lines still to
      // come, so a failure is pinned both early and late in a long book.
      for (const int bad : {3, line - 5}) {
        size_t at = 0;
        for (int k = 1; k < bad; ++k) at = book.find(crOnly ? '\r' : '\n', at) + 1;
        std::string broken = book;
        const size_t hz = broken.find("21.324+", at);
        // Skips the seven characters of the word head, then eight zeros and the three digits of
        // the degrees; the two digits replaced are the minutes, and 61 is out of range.
        broken.replace(hz + 7 + 11, 2, "61");
        CheckBook(tag + "_bad" + std::to_string(bad), broken);
      }
    }
}

namespace {

// 360 degrees less a DDDMMSSs zenith, in DDDMMSSs, a second off as a real face II reads.
long long Dms360(long long v) {
  // Works in tenths of a second, 36000 to the degree and 600 to the minute, and the 10 added is
  // the one second of error. For 9000000, that is 90°, it gets 12960000 - 3240000 + 10 = 9720010,
  // which is 270° with 10 tenths left, so 27000010.
  const long long tenths = 360LL * 36000 - ((v / 100000) * 36000 + (v / 1000 % 100) * 600 + v % 1000) + 10;
  return tenths / 36000 * 100000 + tenths / 600 % 60 * 1000 + tenths % 600;
}

// A station round as a total station writes it in GSI-16: a station block with its coordinates
// and instrument height, a target-height code block, then each target in face I and face II
// with the prism constant and ppm word (51) and, for some, a point code (71); one target of the
// round has no face I. Lines end in CR LF.
std::string RealBook16(int stations, int targets) {
  std::string b;
  int line = 0;
  auto id = [&](const char* kind) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "*%s%04d+", kind, ++line % 10000);
    return std::string(buf);
  };
  for (int s = 1; s <= stations; ++s) {
    b += id("11") + Padded("ST" + std::to_string(s), 16) + " " + W16("84..10+", 65012345 + s * 1000) + " " +
         W16("85..10+", 24054321 + s * 700) + " " + W16("86..10+", 123456) + " " + W16("88..10+", 1520 + s) + " \r\n";
    b += id("41") + Padded("3", 16) + " " + W16("42....+", 1600) + " \r\n";
    for (int face = 1; face <= 2; ++face)
      for (int t = 1; t <= targets; ++t) {
        // Leaves the last target of each station with a face II sighting alone.
        if (face == 1 && t == targets) continue;  // read in face II only
        // The degrees stay below 180 and the tenths below 580, so adding 18000020 for face II
        // yields a direction under 360° with less than 60 seconds, and no carry is needed.
        const long long hz = (t * 29 + s * 7) % 180 * 100000LL + (t * 13 % 60) * 1000 + (t * 37 % 580);
        const long long v = (89 + t % 3) * 100000LL + (t * 7 % 60) * 1000 + (t * 53 % 600);
        b += id("11") + Padded(std::to_string(1000 * s + t), 16) + " " +
             W16("21.324+", face == 1 ? hz : hz + 18000020) + " " +
             W16("22.324+", face == 1 ? v : Dms360(v)) + " " + W16("31..00+", 20000 + t * 1731 + face) + " " +
             W16("51....+", 340000) + " " + W16("87..10+", t % 4 == 0 ? 2000 : 1300);
        // Every third target carries a code: FA for odd numbers such as 3, KO for even ones such
        // as 6.
        if (t % 3 == 0) b += " " + std::string("71....+") + Padded(t % 2 ? "FA" : "KO", 16);
        b += " \r\n";
      }
  }
  return b;
}

// The same in GSI-8: code-block stations and target data, measurement blocks of four words.
std::string RealBook8(int stations, int targets, const char* eol) {
  std::string b;
  int line = 0;
  // Every word brings its own trailing blank, so a line ends in a blank before its line end.
  auto w = [](const char* head, long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%08lld ", head, v);
    return std::string(buf);
  };
  auto id = [&](const char* kind, const std::string& data) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%04d+%s ", kind, ++line % 10000, Padded(data, 8).c_str());
    return std::string(buf);
  };
  for (int s = 1; s <= stations; ++s) {
    b += id("41", "2") + "42....+" + Padded("S" + std::to_string(s), 8) + " 43....+" + Padded("FAPO", 8) + " " +
         w("44....+", 1500 + s) + eol;
    b += id("41", "3") + "42....+" + Padded("FA", 8) + " " + w("43....+", 1300) + eol;
    for (int face = 1; face <= 2; ++face)
      for (int t = 1; t <= targets; ++t) {
        const long long hz = (t * 31 + s) % 180 * 100000LL + (t * 17 % 60) * 1000 + (t * 41 % 580);
        const long long v = (90 + t % 2) * 100000LL + (t * 11 % 60) * 1000 + (t * 29 % 600);
        // Point numbers are station times 100 plus target, so they stay distinct only below 100
        // targets a station. The face number is part of the distance, which makes the two readings
        // differ by one unit.
        b += id("11", std::to_string(100 * s + t)) + w("21.324+", face == 1 ? hz : hz + 18000020) +
             w("22.324+", face == 1 ? v : Dms360(v)) + w("31..00+", 30000 + t * 17 + face) + eol;
      }
  }
  return b;
}

// Appends whole copies until the size is reached, so the result can exceed it by less than one
// book. The book must not be empty, or the loop would not end. Block numbers, stations and points
// start again with each copy.
std::string Repeated(const std::string& book, size_t bytes) {
  std::string out;
  out.reserve(bytes + book.size());
  while (out.size() < bytes) out += book;
  return out;
}

}  // namespace

// Real-form books repeated to several megabytes, and one past the record's 50 000 observations.
TEST_F(GsiGolden, LongRealFormBooks) {
  const std::string real16 = RealBook16(2, 40);
  CheckBook("real16", real16);
  CheckBook("real16_8mb", Repeated(real16, 8u << 20));
  // 80 observations a repeat: 630 repeats make 50 400.
  CheckBook("real16_over", Repeated(real16, real16.size() * 630));
  const std::string real8 = RealBook8(2, 15, "\r");
  CheckBook("real8", real8);
  CheckBook("real8_cr_4mb", Repeated(real8, 4u << 20));
  CheckBook("real8_crlf_4mb", Repeated(RealBook8(2, 30, "\r\n"), 4u << 20));
  CheckBook("real8_1610", RealBook8(2, 15, "\r\n"), L1610);
}

namespace {

// A random block of GSI words, most of them as instruments write them, some cut short, in
// lower case, with blanks in names, with another width, or wrong.
struct RandomBooks {
  // The member g feeds all the choices below, so changing a probability or a list changes every
  // later block and the digests of the books that hold them.
  Rng g;
  bool gsi16;
  size_t width() const { return gsi16 ? 16 : 8; }
  int line = 0;
  std::vector<std::pair<std::string, long long>> targets;  // for face II readings

  std::string Data(const std::string& d) {
    if (g.Chance(80)) return d;  // short
    return Padded(d, width());
  }
  // Three values in a thousand are no plain integers. Digits beyond the word width are dropped
  // from the front.
  std::string Number(long long v) {
    if (g.Chance(3)) return g.Chance(500) ? "12A4" : "1.5";
    std::string d = std::to_string(v);
    if (d.size() > width()) d = d.substr(d.size() - width());
    return Data(d);
  }
  std::string Word(const std::string& head, const std::string& data) { return head + data; }
  std::string Info(int index, const char* info) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d%s", index, info);
    return b;
  }
  // About 95 in 100 signs are plus, 3.5 minus, and the rest an x, which is no sign.
  char Sign() { return g.Chance(950) ? '+' : g.Chance(700) ? '-' : 'x'; }
  std::string Angle(int index, long long deg, bool face2) {
    const char* const units[] = {".324", ".324", ".324", ".324", ".322", ".323", ".325", "....", ".321"};
    // The unit at the end of the list can come up in one draw of a hundred only, so about one
    // angle in 900 has it; if it were as frequent as the others, it would be in nearly every book.
    const char* u = units[g.Below(g.Chance(990) ? 8 : 9)];
    long long v;
    if (u[3] == '4' || u[3] == '.') {
      // Minutes of 60 and seconds of 60.0 sit on the limit and come in 2 of 100 draws; 61 and
      // 61.0, past it, are kept to 3 of 1000. Units that do not end in 4 or a dot get a plain
      // number instead.
      const long long mm = g.Chance(20) ? 60 : g.Chance(3) ? 61 : g.Below(60);
      const long long ss = g.Chance(20) ? 600 : g.Chance(3) ? 610 : g.Below(600);
      v = (face2 ? deg + 180 : deg) % 400 * 100000 + mm * 1000 + ss;
    } else {
      v = g.Below(40000000);
    }
    return Word(Info(index, u) + Sign(), Number(v));
  }
  std::string Length(int index, long long v) {
    const char* const units[] = {"..00", "..00", "..00", "..10", "..06", "..08", "..01", "..07", "....", "..02"};
    return Word(Info(index, units[g.Below(g.Chance(990) ? 9 : 10)]) + Sign(), Number(v));
  }
  std::string Name() {
    // P1 and p1 differ by case only, one name is empty, some hold blanks, and the longest fills a
    // GSI-16 word; for GSI-8 it is cut to its first eight characters.
    const char* const names[] = {"101", "P1", "p1", "A", "STNC (1)", "1_A", "K\xFAtf\xF5", "0", "", "12/A",
                                 "ABCDEFGHIJKLMNOP", "P2", "1001", "b 2", "X"};
    std::string n = g.Pick(names);
    if (!gsi16 && n.size() > 8) n = n.substr(0, 8);
    return n;
  }
  std::string Id(int index) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d%04d", index, ++line % 10000);
    return b;
  }
  std::string Block() {
    std::vector<std::string> w;
    // Out of 100 blocks about 10 are stations, 55 measurements, 15 code blocks, 6 lone code words
    // and 6 coordinates; the other 8 are empty, blank, broken or separated by a NUL.
    const int kind = g.Below(100);
    if (kind < 10) {  // station
      w.push_back(Id(g.Chance(900) ? 11 : 16) + Sign() + Data(Name()));
      if (g.Chance(500)) {
        w.push_back(Length(84, g.Below(99999999)));
        w.push_back(Length(85, g.Below(99999999)));
        w.push_back(Length(86, g.Below(999999)));
      }
      if (g.Chance(800)) w.push_back(Length(88, g.Below(2000)));
      if (g.Chance(300)) w.push_back(Word(Info(71, "....") + "+", Data(g.Chance(500) ? "FA" : "ko")));
    } else if (kind < 65) {  // measurement
      const bool face2 = !targets.empty() && g.Chance(450);
      std::string name = Name();
      long long deg = g.Below(180);
      if (face2) {
        const auto& t = targets[static_cast<size_t>(g.Below(static_cast<int>(targets.size())))];
        // One time in ten the name is drawn afresh, and separately the direction, so some face II
        // readings find no partner or one that disagrees. Targets are kept across station blocks,
        // so a partner may also belong to an earlier station.
        name = g.Chance(900) ? t.first : Name();
        deg = g.Chance(900) ? t.second : g.Below(180);
      } else {
        targets.emplace_back(name, deg);
      }
      w.push_back(Id(11) + Sign() + Data(name));
      if (g.Chance(930)) w.push_back(Angle(21, deg, face2));
      if (g.Chance(880)) {
        const long long z = g.Chance(30) ? (face2 ? 0 : 180) : face2 ? 270 - g.Below(5) : 88 + g.Below(5);
        // Angle adds 180 to a face II value, which suits directions; the zenith is already a face
        // II one, so 180 is taken off beforehand.
        w.push_back(Angle(22, z - (face2 ? 180 : 0), face2));
      }
      if (g.Chance(800)) w.push_back(Length(31, g.Chance(50) ? 0 : g.Below(900000)));
      else if (g.Chance(400)) w.push_back(Length(32, g.Below(900000)));
      if (g.Chance(300)) w.push_back(Word(Info(51, "..1.") + "+", Data("0034" + std::string(g.Chance(500) ? "0000" : "1000"))));
      if (g.Chance(500)) w.push_back(Length(87, g.Below(3000)));
      if (g.Chance(150)) w.push_back(Length(88, g.Below(3000)));
      if (g.Chance(250)) w.push_back(Word(Info(71, "....") + "+", Data(g.Chance(500) ? "FA" : "KO 2")));
      if (g.Chance(100)) w.push_back(Word(Info(72, "....") + "+", Data("fa")));
      if (g.Chance(300)) {
        // the words in another order
        for (size_t k = w.size() - 1; k > 1; --k) std::swap(w[k], w[1 + static_cast<size_t>(g.Below(static_cast<int>(k)))]);
      }
    } else if (kind < 80) {  // code block
      const char* const kinds[] = {"2", "21", "3", "1", "02", "03", "4"};
      w.push_back(Id(41) + "+" + Data(g.Pick(kinds)));
      if (g.Chance(800)) w.push_back(Word(Info(42, "....") + Sign(), Data(g.Chance(500) ? Name() : std::to_string(g.Below(3000)))));
      if (g.Chance(600)) w.push_back(Word(Info(43, "....") + Sign(), Data(g.Chance(700) ? std::to_string(g.Below(3000)) : "FA")));
      if (g.Chance(500)) w.push_back(Word(Info(44, "....") + Sign(), Data(std::to_string(g.Below(3000)))));
      if (g.Chance(200)) w.push_back(Word(Info(45, "....") + "+", Data("17122026")));
    } else if (kind < 86) {  // a lone code word
      w.push_back(Id(41) + "+" + Data(g.Chance(500) ? "1.500" : g.Chance(500) ? "FA" : "1002"));
    } else if (kind < 92) {  // coordinates, or a point number alone
      w.push_back(Id(11) + "+" + Data(Name()));
      if (g.Chance(600)) {
        w.push_back(Length(81, g.Below(99999999)));
        w.push_back(Length(82, g.Below(99999999)));
        if (g.Chance(500)) w.push_back(Length(83, g.Below(999999)));
      }
    } else if (kind < 95) {
      return "";
    } else if (kind < 97) {
      return g.Chance(500) ? "\x1a" : " \t ";
    } else if (kind < 99) {  // a piece that is no word
      w.push_back(Id(11) + "+" + Data(Name()));
      w.push_back(g.Chance(500) ? "xx" : "(x)");
      w.push_back(Angle(21, 10, false));
    } else {
      w.push_back(Id(11) + "+" + Data("P1"));
      w.push_back(std::string("21.324+") + (gsi16 ? "0000000001000000" : "01000000"));
      // The NUL needs its length stated, as a string built from the bare literal would be empty.
      return (gsi16 ? "*" : "") + w[0] + std::string("\0", 1) + w[1];
    }
    const char* const seps[] = {" ", " ", " ", " ", ",", "\t", "  ", " \t", ", "};
    std::string l = gsi16 ? "*" : "";
    for (size_t k = 0; k < w.size(); ++k) l += (k ? g.Pick(seps) : "") + w[k];
    if (g.Chance(300)) l += " ";
    return l;
  }
  std::string Book(int blocks, std::vector<std::string>& lines) {
    const char* const eols[] = {"\r\n", "\r\n", "\n", "\r"};
    const char* eol = g.Pick(eols);
    std::string b;
    targets.clear();
    line = 0;
    for (int k = 0; k < blocks; ++k) {
      bool other = g.Chance(30);
      // A block of the other width in the middle of a book: the flag is flipped while Block builds
      // it, which changes padding and asterisk together, and the same condition flips it back
      // afterwards.
      gsi16 = other ? !gsi16 : gsi16;
      std::string l = Block();
      gsi16 = other ? !gsi16 : gsi16;
      lines.push_back(l);
      b += l + (g.Chance(50) ? g.Pick(eols) : eol);
    }
    // Cuts the last byte, which leaves a lone CR from CR LF and no line end at all from LF or CR.
    // The book must hold at least one block, or there would be nothing to cut.
    if (g.Chance(300)) b.resize(b.size() - 1);
    return b;
  }
};

}  // namespace

TEST_F(GsiGolden, RandomBooks) {
  // One generator runs through all 600 books, so a book depends on those before it and cannot be
  // made alone.
  RandomBooks r{{20261217}, true};
  std::string words;
  for (int k = 0; k < 600; ++k) {
    r.gsi16 = k % 3 != 2;
    std::vector<std::string> lines;
    const std::string book = r.Book(30, lines);
    const std::string name = "random" + std::to_string(k);
    CheckBook(name, book);
    if (!r.gsi16) CheckBook(name + ".1610", book, L1610);
    // The splitter is given the words without the asterisk. Testing the first character of an
    // empty line is allowed, since a string yields a NUL there.
    for (const std::string& l : lines) words += DumpWords(l[0] == '*' ? std::string_view(l).substr(1) : l);
  }
  Check("random_words", words);
}
