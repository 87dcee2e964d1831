// The report of an adjustment: Hungarian lines of at most 80 characters, by the report options.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/vsstring.h"
#include "kvkiegy2/gkfmodel.h"

namespace kv {

namespace {

// A text cut to w characters and filled with blanks to w.
std::string Left(const std::string& s, size_t w) {
  // Widths count characters, not bytes, so accented names still line up in their column.
  std::string t = Utf8Left(s, w);
  // The subtraction is unsigned and relies on the cut text having no more than w characters; a
  // text of 5 in a field of 20 gets 15 blanks.
  return t + std::string(w - Utf8Length(t), ' ');
}

// Writes v with dec decimals, right-aligned in at least width characters. A longer number is kept
// whole, and width 0 asks for no padding. With one decimal -0.04 first becomes "-0.0" and leaves
// as "0.0", while -0.3 keeps its sign.
std::string Num(double v, int dec, int width) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  std::string s = buf;
  // A residual that rounds to zero is written as zero, without a sign.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  if (s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

// Writes an angle given in degrees as degrees-minutes-seconds within one turn. Rounding to whole
// tenths comes before the split, so a carry runs through to minutes and degrees: 10.99999 gives
// 395999.64, rounds to 396000 and prints as 11-00-00.0, never as 60.0 seconds.
std::string Dms(double deg) {
  deg = std::fmod(deg, 360.0);
  // fmod keeps the sign of its argument, so -90 arrives here as -90 and becomes 270.
  if (deg < 0) deg += 360.0;
  long tenths = std::lround(deg * 36000.0);  // tenths of a second
  // An angle just under the full turn can round up to it: 359.99999 gives 12960000 tenths, which
  // has to show as 0 and not as 360 degrees.
  if (tenths >= 360L * 36000L) tenths -= 360L * 36000L;
  // A degree has 36000 tenths and a minute 600: 12.5 degrees are 450000 tenths, so d is 12 and m
  // is 750 % 60 = 30.
  const long d = tenths / 36000, m = (tenths / 600) % 60;
  const double s = static_cast<double>(tenths % 600) / 10.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3ld-%02ld-%04.1f", d, m, s);
  return buf;
}

std::string Line(const std::string& s) { return Utf8Left(s, 80); }

// Drops leading blanks only, such as those Dms puts before degrees below 100; left in, they would
// count towards a table column's width. A text of blanks gives an empty one.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string Dash() { return std::string(78, '-'); }

// A text in lines of at most 80 characters, broken at blanks; the lines after the first are
// indented by `indent` blanks.
std::vector<std::string> Wrap(const std::string& text, size_t first, size_t indent) {
  // len counts the characters of the current line with its indent, so both indents are taken out
  // of the 80. The flag empty means that the line has no word yet: it keeps a blank from being put
  // before the first word and an indent alone from being written as a line.
  std::vector<std::string> out;
  std::string line(first, ' ');
  size_t len = first;
  bool empty = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    // Two blanks in a row give an empty word; skipping it joins them into one.
    if (word.empty()) continue;
    const size_t wl = Utf8Length(word);
    // The 1 is the blank before the word: at len 76 a word of 3 characters still fits with exactly
    // 80, one of 4 goes to the next line. A single word longer than the line is not broken and may
    // exceed 80.
    if (!empty && len + 1 + wl > 80) {
      out.push_back(line);
      line = std::string(indent, ' ');
      len = indent;
      empty = true;
    }
    if (!empty) {
      line += ' ';
      ++len;
    }
    line += word;
    len += wl;
    empty = false;
  }
  // The last line is still pending here; a text without words gives no line at all.
  if (!empty) out.push_back(line);
  return out;
}

// A table of the report: each column as wide as its header and its longest value, the text
// columns (names) left-aligned, the number columns right-aligned under right-aligned headers,
// two blanks before each number column and one before a text column. Rows are not cut to the
// line's 80 characters: a name or a number cut off would be a wrong one.
struct Table {
  struct Col {
    std::string head;
    bool text;
    size_t width;  // the least width
  };
  std::vector<Col> cols;
  std::vector<std::vector<std::string>> rows;

  void Add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
  // Needs every row added beforehand, since the widths are measured over all of them before the
  // first line is written. The header passes through the same lambda as the rows, which keeps both
  // aligned alike. Lines are appended to what the caller already has.
  void Write(std::vector<std::string>& lines) const {
    std::vector<size_t> w;
    for (const Col& c : cols) w.push_back(std::max(c.width, Utf8Length(c.head)));
    for (const auto& r : rows)
      for (size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], Utf8Length(r[i]));
    auto line = [&](const std::vector<std::string>& r) {
      std::string s;
      for (size_t i = 0; i < cols.size(); ++i) {
        // A row with fewer cells than columns gets blank ones for the rest, and cells beyond the
        // last column are ignored here and in the measuring.
        const std::string& v = i < r.size() ? r[i] : std::string();
        // This cannot go below zero, because w[i] is at least the length of the header and of each
        // cell in column i.
        const size_t pad = w[i] - Utf8Length(v);
        if (i > 0) s += cols[i].text ? " " : "  ";
        if (cols[i].text) s += v + std::string(pad, ' ');
        else s += std::string(pad, ' ') + v;
      }
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    std::vector<std::string> head;
    for (const Col& c : cols) head.push_back(c.head);
    lines.push_back(line(head));
    for (const auto& r : rows) lines.push_back(line(r));
  }
};

}  // namespace

// Appends the sections chosen in ro to lines, without clearing it. Tables collect their rows first
// and write them at the end, so an exception while one is being filled leaves its title without
// rows.
void getreport(const TGkfAdjustResult& r, const tcoordinates& c, const tobservations& obs,
               const TGkfReportOptions& ro, const TGkf& net, std::vector<std::string>& lines) {
  try {
    // Titles, counts and notes go through add and are cut; the tables and the coordinate rows push
    // their lines directly to keep whole numbers.
    auto add = [&](const std::string& s) { lines.push_back(Line(s)); };
    if (!r.ok) {
      // After a failure the error is the whole report, as the other fields are not read.
      add("A hálózat kiegyenlítése nem sikerült: " + r.Error);
      return;
    }
    // Dimension 1 reports heights only, 2 the plane only, and 3 both.
    const bool xy = ro.dimension >= 2, z = ro.dimension != 2;
    add(ro.title.empty() ? net.title : ro.title);
    add(Dash());
    // whatever the options, the report says what the adjustment did not use
    if (!r.leftOut.empty()) {
      add("Kihagyott mérések (" + std::to_string(r.leftOut.size()) + ", nem vettek részt a kiegyenlítésben):");
      for (const std::string& o : r.leftOut)
        for (const std::string& l : Wrap(o, 2, 6)) add(l);
      add(Dash());
    }
    if (ro.characteristics) {
      add("Hálózat jellemzői");
      add("  Adott pontok:               " + std::to_string(r.fixedPoints));
      add("  Kiegyenlített pontok:       " + std::to_string(r.adjustedPoints));
      add("  Előzetes (datum) pontok:    " + std::to_string(r.constrainedPoints));
      add("  Irányok:                    " + std::to_string(obs.directions.size()));
      if (!obs.angles.empty()) add("  Vízszintes szögek:          " + std::to_string(obs.angles.size()));
      add("  Vízszintes távolságok:      " + std::to_string(obs.distances.size()));
      add("  Ferde távolságok:           " + std::to_string(obs.sdistances.size()));
      if (r.reducedSDistances > 0)
        add("  Vízszintesre redukált ferde távolságok (zenitszögükkel): " + std::to_string(r.reducedSDistances));
      add("  Zenitszögek:                " + std::to_string(obs.zangles.size()));
      add("  Magasságkülönbségek:        " + std::to_string(obs.hdiffs.size()));
      add("  Mérések / ismeretlenek:     " + std::to_string(r.observations) + " / " + std::to_string(r.unknowns));
      if (r.defect > 0)
        add("  Datum hiány:                " + std::to_string(r.defect) +
            " (legkisebb norma az előzetes pontokon)");
      add("  Fölös mérések:              " + std::to_string(r.dof));
      add("  Megoldás:                   " + r.algorithm + (r.sparseFallback ? " (nagy hálózat)" : ""));
      add("  Iterációk:                  " + std::to_string(r.iterations));
      add("  Előzetes középhiba (m0):    " + Num(r.sigmaApr, 3, 0));
      // With no redundant observations there is nothing to test, so the a posteriori value, the
      // ratio and its interval are left out. confPr is a fraction: 0.95 is shown as 95.0.
      if (r.dof > 0) {
        add("  Utólagos középhiba (m0'):   " + Num(r.m0, 3, 0));
        add("  m0'/m0 négyzete:            " + Num(r.testValue, 3, 0) + "  (" + Num(r.confPr * 100, 1, 0) +
            " %-os intervallum: " + Num(r.testLow, 3, 0) + " - " + Num(r.testHigh, 3, 0) + ")");
        add(std::string("  Próba:                      ") + (r.testPassed ? "megfelel" : "NEM felel meg"));
      }
      add(std::string("  A középhibák alapja:        ") + (r.aposteriori ? "utólagos" : "előzetes") + " m0 = " +
          Num(r.m0Used, 3, 0));
      for (const std::string& p : r.omitted) add("  Kimaradt (nincs mérése):    " + p);
      // The order of the cases matters. Whether the other placement failed to converge is looked
      // up for this point, while equallyGood and alternativeM0 are single values for the whole
      // result. A negative alternativeM0 stands for no result and has to be caught before the
      // number is printed.
      for (const std::string& p : r.undecided)
        add("  Eldöntetlen ívmetszés:      " + p +
            (std::find(r.unadjusted.begin(), r.unadjusted.end(), p) != r.unadjusted.end()
                 ? " (a másik elhelyezés nem konvergált)"
             : r.equallyGood ? " (a másik elhelyezés ugyanúgy megfelel)"
             : r.alternativeM0 < 0 ? " (a másik elhelyezés nem adott eredményt)"
                                   : " (a másik elhelyezés m0-ja " + Num(r.alternativeM0, 3, 0) + ")"));
      for (const std::string& p : r.heightsLeftOut)
        add("  Kimaradt ismeretlen:        " + p + " magassága (z): egyetlen mérés sem határozza meg");
      for (const std::string& o : r.suspects) add("  Valószínű durva hiba:       " + o);
      if (!obs.large.empty()) {
        add("  Tűrésen (" + Num(net.tol_abs, 0, 0) + " mm) felüli tisztatagok:");
        for (const tobservation& o : obs.large)
          add("    " + Left(o.from, 20) + " " + Left(o.to, 20) + Num(o.absterm, 1, 14) + " mm");
      }
      add(Dash());
    }
    if (ro.coordinates) {
      add("Kiegyenlített koordináták");
      // Y 14, X 14, Z 12, mY, mX and mZ 5 characters wide, or as wide as the longest value and
      // a blank before it, so that a large mean error never runs into the height and each
      // header stays right-aligned over its numbers. A row is not cut to the line's 80
      // characters: a number cut off would be a wrong one.
      struct Col { const char* head; int dec; size_t width; double tpoint::*v; bool on; };
      // The pointers to members let the measuring, the header and the rows run over the same
      // entries, so their order and their on flags stay in step.
      Col cols[] = {{"Y", 3, 14, &tpoint::y, xy},  {"X", 3, 14, &tpoint::x, xy},  {"Z", 3, 12, &tpoint::z, z},
                    {"mY", 1, 5, &tpoint::sy, xy}, {"mX", 1, 5, &tpoint::sx, xy}, {"mZ", 1, 5, &tpoint::sz, z}};
      // Measures the same points and columns that are written below. A mean error of 1234.5 takes
      // six characters, so its column grows from 5 to 7.
      for (const tpoint& p : c.points[2])
        if (!p.id.empty())
          for (Col& col : cols)
            if (col.on) col.width = std::max(col.width, Num(p.*col.v, col.dec, 0).size() + 1);
      std::string h = Left("Pontszám", 20);
      // strlen counts bytes, which equal characters for these plain heads; a new head with accents
      // would need Utf8Length.
      for (const Col& col : cols)
        if (col.on) h += std::string(col.width - std::strlen(col.head), ' ') + col.head;
      lines.push_back(h);
      for (const tpoint& p : c.points[2]) {
        if (p.id.empty()) continue;
        std::string s = Left(p.id, 20);
        for (const Col& col : cols)
          if (col.on) s += Num(p.*col.v, col.dec, static_cast<int>(col.width));
        lines.push_back(s);
      }
      add("(középhibák mm-ben)");
      add(Dash());
    }
    if (ro.orientations && xy && !c.orientations.empty()) {
      add("Kiegyenlített tájékozások");
      Table t{{{"Álláspont", true, 20}, {"Előzetes", false, 0}, {"Kiegyenlített", false, 0},
               {"Középhiba (\")", false, 0}}, {}};
      for (const torientation& o : c.orientations)
        t.Add({o.id, Trim(Dms(o.approx)), Trim(Dms(o.adjusted)), Num(o.stdev, 1, 0)});
      t.Write(lines);
      add(Dash());
    }
    if (ro.observations) {
      add("Kiegyenlített mérési eredmények");
      // One table takes all kinds of observation, so their columns share the same widths.
      Table t{{{"Álláspont", true, 12},
               {"Irányzott", true, 12},
               {"f", true, 1},
               {"Mért", false, 0},
               {"Kiegyenlített", false, 0},
               {"Javítás", false, 0},
               {"Stand.", false, 0}},
              {}};
      // Adds one kind of observation under its letter in column f. angle selects degrees with the
      // residual in seconds, otherwise four decimals with the residual in millimetres.
      auto list = [&](const tobservationlist& l, const char* kind, bool angle, bool show) {
        if (!show) return;
        for (const tobservation& o : l) {
          std::vector<std::string> row{o.from, o.to, kind};
          if (angle) {
            row.push_back(Trim(Dms(o.observed)));
            row.push_back(Trim(Dms(o.adjusted)));
            row.push_back(Num(o.residual, 1, 0) + "\"");
          } else {
            row.push_back(Num(o.observed, 4, 0));
            row.push_back(Num(o.adjusted, 4, 0));
            row.push_back(Num(o.residual, 1, 0) + " mm");
          }
          // An observation that is not controlled gets a dash in place of a standardised residual.
          row.push_back(o.controlled ? Num(o.stdres, 2, 0) : std::string("-"));
          t.Add(std::move(row));
        }
      };
      list(obs.directions, "i", true, xy);
      if (xy && !obs.angles.empty()) {
        // an angle's targets: backsight-foresight
        tobservationlist a = obs.angles;
        // Only the local copy is changed: targets A and B become "A-B" in the one target column.
        for (tobservation& o : a) o.to = o.to + "-" + o.to2;
        list(a, "v", true, true);
      }
      // Horizontal distances follow the plane and height differences the heights, while slope
      // distances and zenith angles are listed in every dimension.
      list(obs.distances, "t", false, xy);
      list(obs.sdistances, "s", false, true);
      list(obs.zangles, "z", true, true);
      list(obs.hdiffs, "m", false, z);
      t.Write(lines);
      add(obs.angles.empty() ? "(i irány, t távolság, s ferde távolság, z zenitszög, m magasságkülönbség)"
                             : "(i irány, v szög, t távolság, s ferde távolság, z zenitszög, m magasságkülönbség)");
      add(Dash());
    }
    if (ro.ellipses && xy) {
      add("Hibaellipszisek");
      Table t{{{"Pontszám", true, 20}, {"a [mm]", false, 10}, {"b [mm]", false, 8}, {"irányszög", false, 0}}, {}};
      // A point whose plane position was not adjusted gets no row; Dms brings a negative bearing
      // into the full turn.
      for (const tpoint& p : c.points[2])
        if (!p.id.empty() && p.adjXY) t.Add({p.id, Num(p.ea, 1, 0), Num(p.eb, 1, 0), Trim(Dms(p.ealpha))});
      t.Write(lines);
      add(Dash());
    }
  } catch (...) {
    // a report that cannot be made is left short
  }
}

}  // namespace kv
