/*
 * These tests lay a list report out as pages and check the result as data, without painting
 * anything. Spec builds one filled-in report, which a test then alters (lines, page length, start
 * page, job number) and passes to LayoutTextList. The returned pages are read back as positioned
 * text runs, through Rows for the list body and Has for the header and footer. The remaining tests
 * call the placeholder, title and user text helpers directly with the same report.
 */
#include <gtest/gtest.h>

#include "helpers.h"
#include "report/rptlist.h"

using namespace kv;
using kvtest::Q;

namespace {

// Leaves jobNumber and pageLen alone on purpose: the job number text then comes from
// workspaceJobNumber, and the page length is the default of 57 rows. Tests that need other values
// set them on the returned copy.
ListReportSpec Spec(int lines) {
  ListReportSpec s;
  s.lines = kvtest::PointLines(lines);
  s.title = QStringLiteral("Koordináta jegyzék");
  s.subtitle = QStringLiteral("Szőlőhegy, II. ütem");
  s.info = QStringLiteral("Vetület: EOV");
  s.listHeader = QStringLiteral("Pontszám           Y            X         Z");
  s.startPage = 1;
  s.userName = QStringLiteral("Kovács Árpád");
  s.company = QStringLiteral("Földmérő Kft.");
  s.workspaceName = QStringLiteral("Szőlőhegy");
  s.workspaceJobNumber = QStringLiteral("2026/117");
  return s;
}

// The list rows of a page: the fixed-width runs below the header rule.
QStringList Rows(const RptPage& p) {
  QStringList rows;
  // Box positions are in millimetres from the top of the page. The limit of 35 keeps the repeated
  // column heading out, so the result can be compared one to one with the lines of the spec.
  for (const RptText& t : p.texts)
    if (t.face == RptFace::Mono && t.box.y() > 35) rows << t.text;
  return rows;
}

bool Has(const RptPage& p, const QString& text) { return RptPageLines(p).contains(text); }

TEST(ListLayout, TwoThousandLinesFlowOverThirtySixPagesEachWithHeaderAndFooter) {
  ListReportSpec s = Spec(2000);
  // A start page other than 1 shows that the printed number is startPage plus the page index: the
  // 36 pages run from "- 5 -" to "- 40 -".
  s.startPage = 5;
  const RptDocument doc = LayoutTextList(s);
  ASSERT_EQ(doc.pages.size(), 36u);  // 35 full pages of 57 and 5 lines on the last
  EXPECT_EQ(doc.title, QStringLiteral("Koordináta jegyzék_Szőlőhegy, II. ütem"));
  // Counts on across pages rather than restarting, so a row lost, doubled or moved at a page break
  // makes the next comparison fail.
  int next = 0;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const RptPage& p = doc.pages[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(Has(p, QStringLiteral("Koordináta jegyzék")));
    EXPECT_TRUE(Has(p, QStringLiteral("Szőlőhegy, II. ütem")));
    EXPECT_TRUE(Has(p, QStringLiteral("Munkaterület: Szőlőhegy")));
    EXPECT_TRUE(Has(p, QStringLiteral("Vetület: EOV")));
    EXPECT_TRUE(Has(p, QStringLiteral("Munkaszám: 2026/117")));
    EXPECT_TRUE(Has(p, s.listHeader));
    EXPECT_TRUE(Has(p, QStringLiteral("Felhasználó: Kovács Árpád - Földmérő Kft.")));
    EXPECT_TRUE(Has(p, QStringLiteral("- %1 -").arg(5 + int(i))));
    const QStringList rows = Rows(p);
    // 35 pages of 57 rows take 1995 lines, which leaves 5 for the last page.
    EXPECT_EQ(rows.size(), i + 1 < doc.pages.size() ? 57 : 5);
    for (const QString& r : rows) ASSERT_EQ(r, s.lines[next++]);  // every line once, in order
  }
  EXPECT_EQ(next, 2000);
}

TEST(ListLayout, PageLenRowsPerPageAlwaysFitAboveTheFooter) {
  for (int pageLen : {20, 57, 90}) {
    ListReportSpec s = Spec(200);
    s.pageLen = pageLen;
    const RptDocument doc = LayoutTextList(s);
    // Rounds the division up: 200 lines make 10 pages at 20 rows, 4 at 57 and 3 at 90.
    EXPECT_EQ(int(doc.pages.size()), (200 + pageLen - 1) / pageLen) << pageLen;
    double bottom = 0;
    for (const RptText& t : doc.pages[0].texts)
      if (t.face == RptFace::Mono && t.box.y() > 35) bottom = std::max(bottom, t.box.bottom());
    EXPECT_LE(bottom, 276.0) << pageLen;  // the footer rule
  }
  // No usable page length in the settings: the default holds instead of a division by zero.
  ListReportSpec s = Spec(120);
  // With the default of 57 rows, 120 lines fill two pages and put 6 rows on a third.
  s.pageLen = 0;
  EXPECT_EQ(LayoutTextList(s).pages.size(), 3u);
}

TEST(ListLayout, AnEmptyListStillGivesOnePageWithItsHeader) {
  ListReportSpec s = Spec(0);
  const RptDocument doc = LayoutTextList(s);
  // No lines would give zero pages by plain division, so the layout has to keep a minimum of one.
  // ASSERT is needed because the next check indexes the first page.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(Has(doc.pages[0], QStringLiteral("- 1 -")));
}

// A row is never broken: a list a little wider than the band takes a smaller face on portrait
// pages, a wider one goes landscape; each row stays one row, within the band, the header and
// the footer in the same face or below the list.
TEST(ListLayout, WideRowsTakeASmallerFaceOrLandscapeAndAreNeverBroken) {
  // About 0.212 mm per point, so a character is about 1.905 mm wide at 9 pt. With 20 mm left and
  // 15 mm right of the text, a 210 mm page has a band of 175 mm, which holds 91 characters at that
  // size.
  const double charMm = 1229.0 / 2048 * 25.4 / 72;  // the fixed-width advance per point
  struct Case { int chars; bool landscape; };
  // 80 characters fit at 9 pt. 100 need about 8.3 pt, still accepted on portrait. 123 would need
  // about 6.7 pt there and turn the page instead. 180 are too many for 9 pt even on landscape.
  for (const Case c : {Case{80, false}, Case{100, false}, Case{123, true}, Case{180, true}}) {
    SCOPED_TRACE(c.chars);
    ListReportSpec s = Spec(0);
    s.pageLen = 10;
    // Nine accented letters and a blank make a cell of ten. The letter takes two bytes in UTF-8,
    // so a width counted in bytes would come out far too large.
    const QString word = QString(9, QChar(u'é'));
    QString wide;
    while (wide.size() + 10 <= c.chars) wide += word + ' ';
    // Fills up to the exact length: 123 characters are twelve cells and three x. At 80 and 100
    // nothing is added and the row ends in a blank, which the layout must keep as well.
    wide += QString(c.chars - wide.size(), QChar(u'x'));
    ASSERT_EQ(wide.size(), c.chars);
    s.lines << wide;
    // Twelve lines at ten to a page make two pages. If the wide row were broken in two, the first
    // page would no longer hold exactly these ten rows.
    for (int i = 0; i < 11; ++i) s.lines << QString::number(i);
    const RptDocument doc = LayoutTextList(s);
    EXPECT_EQ(doc.widthMm > doc.heightMm, c.landscape);
    ASSERT_EQ(doc.pages.size(), 2u);
    const QStringList rows = Rows(doc.pages[0]);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], wide);
    for (const RptText& t : doc.pages[0].texts)
      if (t.face == RptFace::Mono) {
        // 20 is the left edge of the text and 15 the right margin, both in millimetres. The small
        // tolerance allows for rounding when the size is chosen to fill the band exactly.
        EXPECT_LE(20 + t.text.size() * charMm * t.sizePt, doc.widthMm - 15 + 1e-6) << t.text.toStdString();
        if (c.chars <= 91) EXPECT_DOUBLE_EQ(t.sizePt, 9.0);
        if (!c.landscape) EXPECT_GE(t.sizePt, kListMinPortraitPt);
        EXPECT_LE(t.box.bottom(), doc.heightMm - 20);
      }
  }
  // The break goes by character count alone, without looking for blanks, and the last piece may be
  // shorter.
  EXPECT_EQ(WrapListLine(QStringLiteral("abcdefgh"), 3), (QStringList{"abc", "def", "gh"}));
}

TEST(ListLayout, TwentyThousandLinesLayOutInOnePass) {
  const RptDocument doc = LayoutTextList(Spec(20000));
  // 350 full pages take 19950 lines and the last 50 go on one more.
  EXPECT_EQ(doc.pages.size(), 351u);
}

TEST(ListPlaceholders, OnlyAnExactFirstLineIsReplaced) {
  ListReportSpec s = Spec(0);
  s.startPage = 5;
  struct Case {
    const char* text;
    // Zero-based index of the page, not the printed number: with startPage 5, index 1 gives "- 6
    // -".
    int page;
    const char* expected;
  } cases[] = {
      {"{cim}", 0, "Koordináta jegyzék"},
      {"{alcim}", 0, "Szőlőhegy, II. ütem"},
      {"{info}", 0, "Vetület: EOV"},
      {"{listafej}", 0, "Pontszám           Y            X         Z"},
      {"{munkater}", 0, "Munkaterület: Szőlőhegy"},
      {"{oldal}", 0, "- 5 -"},
      {"{oldal}", 1, "- 6 -"},
      {"{msz}", 0, "Munkaszám: 2026/117"},
      {"{user}", 0, "Felhasználó: Kovács Árpád - Földmérő Kft."},
      {"{cim} ", 0, "{cim} "},
      {"{CIM}", 0, "{CIM}"},
      {" {cim}", 0, " {cim}"},
      {"{cim}\nmásodik", 0, "Koordináta jegyzék\nmásodik"},
      {"első\n{cim}", 0, "első\n{cim}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillListPlaceholders(QString::fromUtf8(c.text), s, c.page), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ListPlaceholders, JobNumberAndUserFallBackAsTheyShould) {
  ListReportSpec s = Spec(0);
  // The report's own job number goes before that of the workspace. Once it is cleared and the
  // workspace has none either, the label stays with nothing after it.
  s.jobNumber = QStringLiteral("K-12");
  EXPECT_EQ(FillListPlaceholders(QStringLiteral("{msz}"), s, 0), QStringLiteral("Munkaszám: K-12"));
  s.jobNumber.clear();
  s.workspaceJobNumber.clear();  // no workspace open
  EXPECT_EQ(FillListPlaceholders(QStringLiteral("{msz}"), s, 0), QStringLiteral("Munkaszám: "));
  s.workspaceName.clear();
  EXPECT_EQ(FillListPlaceholders(QStringLiteral("{munkater}"), s, 0), QStringLiteral("Munkaterület: "));

  // The " - " between user and company appears only when both are given, so one of them alone
  // leaves no dangling separator.
  EXPECT_EQ(ListUserText(QString(), QString()), QStringLiteral("Felhasználó: "));
  EXPECT_EQ(ListUserText(QStringLiteral("Kiss Éva"), QString()), QStringLiteral("Felhasználó: Kiss Éva"));
  EXPECT_EQ(ListUserText(QString(), QStringLiteral("Geo Bt.")), QStringLiteral("Felhasználó: Geo Bt."));

  // The same holds for the title: the underscore is added only with a subtitle.
  EXPECT_EQ(ListReportTitle(QStringLiteral("Mérési jegyzőkönyv"), QString()), QStringLiteral("Mérési jegyzőkönyv"));
  EXPECT_EQ(ListReportTitle(QStringLiteral("Mérési jegyzőkönyv"), QStringLiteral("(kivonat)")),
            QStringLiteral("Mérési jegyzőkönyv_(kivonat)"));
}

}  // namespace
