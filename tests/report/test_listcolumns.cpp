// The printed coordinate list at full widths, read back out of the PDF: every line keeps its
// columns and the blanks between them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "core/kjprint.h"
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
