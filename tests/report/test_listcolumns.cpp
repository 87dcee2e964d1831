// The printed coordinate list at full widths, read back out of the PDF: every line keeps its
// columns and the blanks between them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/angutils.h"
#include "common/vsstring.h"
#include "core/kjprint.h"
#include "core/mjkprint.h"
#include "kvkiegy2/kvkiegy2.h"
#include "helpers.h"
#include "report/rptlist.h"
#include "report/rptpaint.h"

using namespace kv;
using kvtest::Q;

namespace {

QStringList ToQ(const std::vector<std::string>& v) {
  QStringList out;
  for (const std::string& s : v) out << Q(s);
  return out;
}

}  // namespace

// pdftotext places every glyph at the column its position gives when told the pitch of the
// fixed-width face (-fixed, in points); its -layout guess takes a gap of two blanks for one.
TEST(ListColumns, CoordinateListAtFullWidthsKeepsItsColumnsInThePdf) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) GTEST_SKIP() << "no pdftotext";
  const std::string longName = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ";
  TKoords pts(3);
  pts[0].Psz = longName, pts[0].Jel = longName, pts[0].Y = 90000, pts[0].X = 240000, pts[0].Z = 100;
  pts[1].Psz = "1", pts[1].Jel = "K", pts[1].Y = 650000, pts[1].X = 1234567890.5, pts[1].Z = -1234.567;
  pts[2].Psz = "ŐR 2", pts[2].Jel = "KŐ", pts[2].Y = 651234.5, pts[2].X = 241234.5, pts[2].Z = 0;
  for (TKoord& p : pts) p.Apt = 0;
  TKjPrintParams par;
  par.Type = 1;
  par.StartPsz = "1";
  par.EndPsz = "ŐR 2";
  par.EndDate = 1e6;
  std::string header;
  const std::vector<std::string> lines = KjPrintLines(pts, par, &header);
  ASSERT_EQ(lines.size(), 3u);

  ListReportSpec spec;
  spec.lines = ToQ(lines);
  spec.listHeader = Q(header);
  spec.title = QStringLiteral("Koordináta jegyzék");
  const auto dir = kvtest::FreshDir("listcolumns");
  const QString pdf = Q((dir / "lista.pdf").string());
  WriteRptPdf(LayoutTextList(spec), pdf);
  // The list's face at 9 points advances 1229/2048 em a character.
  QProcess p;
  p.start(pdftotext, {QStringLiteral("-fixed"), QString::number(9.0 * 1229 / 2048, 'f', 6), pdf, QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList text = QString::fromUtf8(p.readAllStandardOutput()).split('\n');

  // The header line gives the left edge of the list; every printed line follows it, whole.
  qsizetype row = -1, margin = -1;
  for (qsizetype i = 0; i < text.size() && row < 0; ++i)
    if (text[i].trimmed().startsWith(QStringLiteral("Psz"))) {
      row = i;
      margin = text[i].indexOf(QStringLiteral("Psz"));
    }
  ASSERT_GE(row, 0) << text.join('\n').toStdString();
  auto at = [&](qsizetype i) { return i < text.size() ? text[i].mid(margin) : QString(); };
  EXPECT_EQ(at(row).trimmed(), Q(header).trimmed());
  qsizetype next = row + 1;
  for (const std::string& l : lines) {
    while (next < text.size() && text[next].trimmed().isEmpty()) ++next;
    const QString got = at(next++);
    EXPECT_EQ(got.trimmed(), Q(l).trimmed());
    // Five fields apart at their full widths, Y, X and Z ending where the header's columns end.
    const QStringList fields = got.split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(fields.size(), l.starts_with("ŐR 2") ? 6 : 5) << got.toStdString();
    EXPECT_EQ(got.lastIndexOf(fields.back()) + fields.back().size(), 21 + 21 + 12 + 15 + 10) << got.toStdString();
  }
}

namespace {

// One column of a printed table: its header and whether its values stand left (names) or right
// (numbers) under it.
struct PrintedCol {
  std::string head;
  bool left;
};

// The table printed to PDF and read back: every row on one line of the page, whole (no wrapped
// row, no column missing), and each value under its header: a name starting where its header
// starts, a number with its header over its column (after the value before it, ending at the
// number's end or before; one further for a header wider than its column), a blank before each.
void ExpectTableFitsThePage(const std::vector<std::string>& lines, const std::string& header,
                            const std::vector<PrintedCol>& cols, const std::vector<std::vector<std::string>>& rows,
                            const std::string& name) {
  SCOPED_TRACE(name);
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) GTEST_SKIP() << "no pdftotext";
  ListReportSpec spec;
  spec.lines = ToQ(lines);
  spec.listHeader = Q(header);
  spec.title = QStringLiteral("Táblázat");
  const RptDocument doc = LayoutTextList(spec);
  double pt = 0;
  for (const RptText& t : doc.pages[0].texts)
    if (t.face == RptFace::Mono) pt = t.sizePt;
  ASSERT_GT(pt, 0);
  const auto dir = kvtest::FreshDir("tablefits");
  const QString pdf = Q((dir / (name + ".pdf")).string());
  WriteRptPdf(doc, pdf);
  QProcess p;
  p.start(pdftotext, {QStringLiteral("-fixed"), QString::number(pt * 1229 / 2048, 'f', 6), pdf, QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList text = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
  // The page holds every character of its widest row: the band of the page in characters.
  const int band = int(std::floor((doc.widthMm - 35) / (pt * 1229 / 2048 * 25.4 / 72)));

  qsizetype row = -1, margin = -1;
  // The header row: the one that starts with the first header (its blanks as the page places them).
  const QString first = Q(cols[0].head);
  for (qsizetype i = 0; i < text.size() && row < 0; ++i)
    if (text[i].trimmed().startsWith(first) && text[i].contains(Q(cols.back().head))) {
      row = i;
      margin = text[i].indexOf(first);
    }
  ASSERT_GE(row, 0) << text.join('\n').toStdString();
  const QString head = text[row].mid(margin);
  std::vector<std::pair<qsizetype, qsizetype>> span;  // [start, end) of each header
  qsizetype from = 0;
  for (const PrintedCol& c : cols) {
    const qsizetype at = head.indexOf(Q(c.head), from);
    ASSERT_GE(at, 0) << c.head << " in " << head.toStdString();
    span.push_back({at, at + Q(c.head).size()});
    from = at + Q(c.head).size();
  }
  qsizetype next = row + 1;
  for (const auto& values : rows) {
    while (next < text.size() && text[next].trimmed().isEmpty()) ++next;
    ASSERT_LT(next, text.size());
    const QString got = text[next++].mid(margin);
    EXPECT_LE(got.trimmed().size(), band) << got.toStdString();
    qsizetype pos = 0;
    for (size_t k = 0; k < values.size(); ++k) {
      if (values[k].empty()) continue;
      const QString v = Q(values[k]);
      const qsizetype at = got.indexOf(v, pos);
      ASSERT_GE(at, 0) << "the value " << values[k] << " whole in " << got.toStdString();
      if (k > 0) EXPECT_EQ(got[at - 1], QChar(' ')) << values[k] << " in " << got.toStdString();
      if (cols[k].left)
        EXPECT_EQ(at, span[k].first) << values[k] << " under " << cols[k].head << ": " << got.toStdString();
      else  // the header over the number's column: after the value before, not beyond the number's end
        EXPECT_TRUE(span[k].first > pos && span[k].second <= at + v.size() + 1)
            << values[k] << " under " << cols[k].head << ": " << got.toStdString() << "\n" << head.toStdString();
      pos = at + v.size();
    }
  }
}

std::string Fix(int d, double v) { return RealToText(0, d, v); }

}  // namespace

// The coordinate list with the working-list columns, 20-character numbers, codes and texts.
TEST(ListColumns, WorkingCoordinateListFitsThePageAtThreeAndSixDecimals) {
  const std::string n20 = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ", c20 = "KERÍTÉSSAROK-ŐRHÁZ12";
  for (int d : {3, 6}) {
    TKoords pts(2);
    pts[0].Psz = n20, pts[0].Jel = c20, pts[0].Y = 650123.4567891, pts[0].X = 240123.4567891, pts[0].Z = 1234.5;
    pts[0].Mjk = "MJK-12345678901234567", pts[0].Szjk = "SZJK-1234567890123456", pts[0].ErPsz = "EREDETI-PSZ-12345678";
    pts[1].Psz = "7", pts[1].Jel = "K", pts[1].Y = 1.5, pts[1].X = -2.25, pts[1].Z = 0, pts[1].Mjk = "3";
    TKjPrintParams par;
    par.Type = 1;
    par.StartPsz = "0";
    par.EndPsz = n20;  // numbers compare as bytes: "Á" sorts after "Z"
    par.EndDate = 1e6;
    par.Mkj = true;
    par.Maxtiz = d;
    for (TKoord& p : pts) p.Apt = 0;
    std::string header;
    const std::vector<std::string> lines = KjPrintLines(pts, par, &header);
    std::vector<std::vector<std::string>> rows;
    for (const TKoord& p : {pts[1], pts[0]})  // sorted by number as texts
      rows.push_back({p.Psz, p.Jel, Fix(d, p.Y), Fix(d, p.X), Fix(d, p.Z), p.Mjk, p.Szjk, p.ErPsz});
    ExpectTableFitsThePage(lines, header,
                           {{"Psz", true}, {"Jel", true}, {"Y", false}, {"X", false}, {"Z", false},
                            {"mjk", false}, {"szjk", false}, {"epsz", false}},
                           rows, "koordinatak" + std::to_string(d));
  }
}

// The field book with a 20-character number and code, both faces and their mean.
TEST(ListColumns, FieldBookFitsThePageAtThreeAndSixDecimals) {
  const std::string n20 = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ", c20 = "KERÍTÉSSAROK-ŐRHÁZ12";
  for (int d : {3, 6}) {
    auto rec = std::make_unique<TJkv>();
    rec->ApCount = 1;
    rec->Ap[1].Id = 1;
    rec->Ap[1].Psz = "101";
    TJkvMp a;
    a.Ap = 1, a.Psz = n20, a.Jel = c20, a.Apt = 1, a.L = 359.9999, a.Z = 91.25, a.T = 12345.1234567, a.Jm = 1.5;
    a.L1 = a.Z1 = a.T1 = a.L2 = a.Z2 = a.T2 = kJkvNoValue;
    TJkvMp b = a;
    b.Psz = "2", b.Jel = "K", b.L = 10.5, b.Z = 90, b.T = 5.25, b.Jm = 0;
    rec->Mp[1] = b;
    rec->Mp[2] = a;
    rec->MpCount = 2;
    std::string header;
    const std::vector<std::string> lines = JkvPrintLines(*rec, {1}, true, d == 3 ? 2 : 4, d, &header);
    std::vector<std::string> table(lines.begin() + 4, lines.end());  // after the station's head
    auto ang = [&](double v) { return FormatAngleDms(d == 3 ? 2 : 4, v); };
    ExpectTableFitsThePage(table, header,
                           {{"Psz", true}, {"Jel", true}, {"Irányérték", false}, {"Zenitszög", false},
                            {"Távolság", false}, {"Jelmagasság", false}},
                           {{"2", "K", ang(10.5), ang(90), Fix(d, 5.25), ""},
                            {n20, c20, ang(359.9999), ang(91.25), Fix(d, 12345.1234567), Fix(d, 1.5)}},
                           "jegyzokonyv" + std::to_string(d));
  }
}

// The adjustment report's orientation, observation and ellipse tables with 20-character names
// and wide numbers.
TEST(ListColumns, AdjustmentReportTablesFitThePage) {
  const std::string n20 = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ", m20 = "KERÍTÉSSAROK-ŐRHÁZ12";
  TGkfAdjustResult r;
  r.ok = true;
  tcoordinates c;
  tpoint p;
  p.id = n20, p.adjXY = true, p.ea = 12345.6, p.eb = 1.2, p.ealpha = 123.5;
  c.points[2].push_back(p);
  c.orientations.push_back({});
  c.orientations[0].id = n20, c.orientations[0].approx = 12.5, c.orientations[0].adjusted = 350.25,
  c.orientations[0].stdev = 1234.5;
  tobservations obs;
  tobservation dist;
  dist.from = n20, dist.to = m20, dist.observed = 478.75361, dist.adjusted = 478.7536, dist.residual = -1172.0;
  dist.controlled = true, dist.stdres = 12.34;
  obs.distances.push_back(dist);
  tobservation dir = dist;
  dir.observed = 45.5, dir.adjusted = 45.5, dir.residual = 12.3, dir.controlled = false;
  obs.directions.push_back(dir);
  TGkfReportOptions ro;
  ro.characteristics = false;
  ro.coordinates = false;
  ro.dimension = 2;
  TGkf net;
  std::vector<std::string> lines;
  getreport(r, c, obs, ro, net, lines);
  auto table = [&](const std::string& title) {
    const auto at = std::find(lines.begin(), lines.end(), title);
    EXPECT_NE(at, lines.end()) << title;
    std::vector<std::string> t;
    for (auto i = at + 1; i != lines.end() && !i->starts_with("---") && !i->starts_with("("); ++i) t.push_back(*i);
    return t;
  };
  std::vector<std::string> t = table("Kiegyenlített tájékozások");
  ASSERT_GE(t.size(), 2u);
  ExpectTableFitsThePage({t.begin() + 1, t.end()}, t[0],
                         {{"Álláspont", true}, {"Előzetes", false}, {"Kiegyenlített", false}, {"Középhiba (\")", false}},
                         {{n20, "12-30-00.0", "350-15-00.0", "1234.5"}}, "tajekozas");
  t = table("Kiegyenlített mérési eredmények");
  ASSERT_GE(t.size(), 3u);
  ExpectTableFitsThePage({t.begin() + 1, t.end()}, t[0],
                         {{"Álláspont", true}, {"Irányzott", true}, {"f", true}, {"Mért", false},
                          {"Kiegyenlített", false}, {"Javítás", false}, {"Stand.", false}},
                         {{n20, m20, "i", "45-30-00.0", "45-30-00.0", "12.3\"", "-"},
                          {n20, m20, "t", "478.7536", "478.7536", "-1172.0 mm", "12.34"}},
                         "meresek");
  t = table("Hibaellipszisek");
  ASSERT_GE(t.size(), 2u);
  ExpectTableFitsThePage({t.begin() + 1, t.end()}, t[0],
                         {{"Pontszám", true}, {"a [mm]", false}, {"b [mm]", false}, {"irányszög", false}},
                         {{n20, "12345.6", "1.2", "123-30-00.0"}}, "ellipszis");
}
