/*
 * Flows a text list over A4 pages as drawing objects measured in millimetres. LayoutTextList
 * measures the longest row, derives orientation, face, row pitch and rows per page from it, and
 * then places the rows one by one, opening a page whenever the current one is full. Header and
 * footer come from one table of memos whose placeholders are filled for each page, where only the
 * page number differs between pages.
 */
#include "report/rptlist.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Advance of every glyph of the fixed-width face, in em (1229 of 2048 units).
constexpr double kMonoAdvanceEm = 1229.0 / 2048.0;

// Linear in pt, so dividing a width by MonoCharMm(1.0) and the character count gives the largest
// face that fits. At 9 pt a glyph is about 1.905 mm wide, and the 175 mm portrait band holds 91 of
// them.
double MonoCharMm(double pt) { return kMonoAdvanceEm * pt * 25.4 / 72.0; }

// One object of the page header or footer: where it stands and what it prints.
struct Memo {
  QRectF box;
  RptFace face;
  double pt;
  bool bold;
  RptAlign align;
  const char* text;
  bool listFont;  // takes the list's face and size (the column header lines up with the list)
};

// Tab stops lie every 8 columns. The loop adds a blank before it tests, so "ab" gets six blanks
// while a tab standing at column 8 moves on to 16.
QString ExpandTabs(const QString& line) {
  if (!line.contains('\t') && !line.endsWith('\r')) return line;
  QString out;
  for (QChar c : line) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8 != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

QString ListReportTitle(const QString& title, const QString& subtitle) {
  return subtitle.isEmpty() ? title : title + '_' + subtitle;
}

QString ListUserText(const QString& userName, const QString& company) {
  QString s = QStringLiteral("Felhasználó: ");
  if (!userName.isEmpty() && !company.isEmpty())
    s += userName + QStringLiteral(" - ") + company;
  else if (!userName.isEmpty())
    s += userName;
  else
    s += company;
  return s;
}

bool FirstLineIs(const QString& text, QLatin1StringView placeholder) {
  const qsizetype nl = text.indexOf('\n');
  return QStringView(text).left(nl < 0 ? text.size() : nl) == placeholder;
}

// mid(nl) keeps the line break itself, so the lines behind the first stay separate from the new
// text.
QString ReplaceFirstLine(const QString& text, const QString& by) {
  const qsizetype nl = text.indexOf('\n');
  return nl < 0 ? by : by + text.mid(nl);
}

// Each test sees the result of the earlier replacements, so the order matters: an info text of
// "{cim}" ends up printing the title, while a title of "{info}" is printed as it stands.
QString FillListPlaceholders(const QString& textIn, const ListReportSpec& spec, int pageIndex) {
  QString text = textIn;
  auto firstIs = [&](const char* ph) { return FirstLineIs(text, QLatin1StringView(ph)); };
  auto replaceFirst = [&](const QString& by) { text = ReplaceFirstLine(text, by); };
  if (firstIs("{user}")) replaceFirst(ListUserText(spec.userName, spec.company));
  // "{adat}" is the list itself; LayoutTextList flows it over the pages.
  if (firstIs("{munkater}")) replaceFirst(QStringLiteral("Munkaterület: ") + spec.workspaceName);
  if (firstIs("{info}")) replaceFirst(spec.info);
  if (firstIs("{listafej}")) replaceFirst(spec.listHeader);
  if (firstIs("{cim}")) replaceFirst(spec.title);
  if (firstIs("{alcim}")) replaceFirst(spec.subtitle);
  if (firstIs("{msz}"))
    replaceFirst(QStringLiteral("Munkaszám: ") + (spec.jobNumber.isEmpty() ? spec.workspaceJobNumber : spec.jobNumber));
  // The sum is taken in 64 bits so that a start page near the int limit cannot overflow. Start
  // page 5 and index 2 print "- 7 -".
  if (firstIs("{oldal}"))
    replaceFirst(QStringLiteral("- ") + QString::number(int64_t(spec.startPage) + pageIndex) + QStringLiteral(" -"));
  return text;
}

QStringList WrapListLine(const QString& line, int maxChars) {
  if (maxChars < 1) maxChars = 1;
  QStringList out;
  QString rest = line;
  while (rest.size() > maxChars) {
    // The search starts at index maxChars, one past the last character that fits, because a blank
    // there is dropped anyway: "abc def" at 3 gives "abc" and "def".
    qsizetype cut = rest.lastIndexOf(' ', maxChars);
    // A blank at index 0 would give an empty row, so it is treated like no blank at all and the
    // row is cut hard.
    if (cut <= 0) {
      out << rest.left(maxChars);
      rest = rest.mid(maxChars);
    } else {
      out << rest.left(cut);
      rest = rest.mid(cut + 1);
    }
  }
  out << rest;
  return out;
}

// Left edge, list top, row pitch and face keep the portrait defaults, which leaves a band 262 mm
// wide and 149 mm high.
ListGeometry LandscapeListGeometry() {
  ListGeometry g;
  g.pageWidth = 297.0;
  g.pageHeight = 210.0;
  g.right = 297.0 - 15.0;
  g.listBottom = 210.0 - 25.0;
  return g;
}

RptDocument LayoutTextList(const ListReportSpec& spec, const ListGeometry& portrait) {
  // The longest row of the list and of its header decides the face and the page.
  qsizetype longest = 0;
  for (const QString& raw : spec.lines) longest = std::max(longest, ExpandTabs(raw).size());
  for (const QString& h : spec.listHeader.split('\n')) longest = std::max(longest, h.size());
  const int pageLenSet = spec.pageLen > 0 ? spec.pageLen : 57;
  struct Fit {
    ListGeometry g;
    int pageLen;
    double pitch, pt;
  };
  // PageLen rows always fit: a long page closes the rows up and shrinks the face with them.
  auto fitOn = [&](const ListGeometry& g, int pageLen) {
    // 57 rows keep the 3.6 mm pitch, as they need 205.2 of the 236 mm. 80 rows close up to 2.95
    // mm, and the face goes from 9 to 7.375 pt in proportion.
    Fit f{g, pageLen, std::min(g.rowPitch, (g.listBottom - g.listTop) / pageLen), 0};
    f.pt = g.listPt * f.pitch / g.rowPitch;
    // The factor 0.999 leaves a little slack, so that rounding in maxChars below does not lose a
    // character and wrap the longest row.
    if (longest > 0) f.pt = std::min(f.pt, (g.right - g.left) / (double(longest) * MonoCharMm(1.0)) * 0.999);
    return f;
  };
  Fit fit = fitOn(portrait, pageLenSet);
  // The face the width allows (a long page shrinks the face too, and stays portrait).
  const double widthPt =
      longest > 0 ? (portrait.right - portrait.left) / (double(longest) * MonoCharMm(1.0)) : portrait.listPt;
  // In the default portrait band 118 characters still reach 7 pt and 119 do not. A geometry passed
  // in that is already landscape is kept.
  if (widthPt < kListMinPortraitPt && portrait.pageWidth < portrait.pageHeight) {
    // Landscape: as many rows as the setting gives a portrait page at the face that fits, in
    // the lower band.
    const ListGeometry land = LandscapeListGeometry();
    const double landPt = std::min(land.listPt, (land.right - land.left) / (double(longest) * MonoCharMm(1.0)) * 0.999);
    const double rowMm = land.rowPitch * landPt / land.listPt;
    // For 150 characters landPt is about 8.24, a row takes 3.30 mm and 45 rows fit into 149 mm.
    // The small addend keeps an exact quotient from being floored one too low, and max keeps the
    // later division by the row count valid.
    const int rows = std::max(1, std::min(pageLenSet, int(std::floor((land.listBottom - land.listTop) / rowMm + 1e-9))));
    fit = fitOn(land, rows);
  }
  const ListGeometry& g = fit.g;
  const double width = g.right - g.left;
  const int pageLen = fit.pageLen;
  const double pitch = fit.pitch;
  // Rows are wrapped only once this floor takes effect; on landscape pages at 3 pt that means
  // beyond 412 characters.
  const double listPt = std::max(fit.pt, 3.0);
  const int maxChars = std::max(1, int(std::floor(width / MonoCharMm(listPt) + 1e-9)));
  const double foot = g.listBottom;  // the footer hangs below the list band

  const Memo memos[] = {
      {QRectF(g.left + 24, 9, width - 48, 6), RptFace::Sans, 12, true, RptAlign::Center, "{cim}", false},
      {QRectF(g.left + 24, 15, width - 48, 5.5), RptFace::Sans, 11, true, RptAlign::Center, "{alcim}", false},
      {QRectF(g.left, 19, width / 2, 4.5), RptFace::Sans, 10, false, RptAlign::Left, "{munkater}", false},
      {QRectF(g.left, 24, width / 2, 4.5), RptFace::Sans, 10, false, RptAlign::Left, "{info}", false},
      {QRectF(g.left + width / 2, 24, width / 2, 4.5), RptFace::Sans, 10, false, RptAlign::Right, "{msz}", false},
      {QRectF(g.left, 30, width, 4), RptFace::Mono, 9, false, RptAlign::Left, "{listafej}", true},
      {QRectF(g.left, foot + 5, width / 2, 4.5), RptFace::Sans, 10, false, RptAlign::Left, "{user}", false},
      {QRectF(g.left, foot + 10, width, 4.5), RptFace::Sans, 10, false, RptAlign::Center, "{oldal}", false},
  };

  RptDocument doc;
  doc.title = ListReportTitle(spec.title, spec.subtitle);
  doc.widthMm = g.pageWidth;
  doc.heightMm = g.pageHeight;

  RptPicture logo;
  const bool hasLogo = !spec.logo.isNull() && MakeRptPicture(spec.logo, QRectF(g.right - 12, 8, 12, 12), logo);

  // Returns the page just added. Growing doc.pages may move the earlier pages, so the row loop
  // replaces its pointer at each page turn and keeps no old one.
  auto newPage = [&]() {
    const int index = int(doc.pages.size());
    RptPage& p = doc.pages.emplace_back();
    // The product's mark at the top left.
    const QRectF mark(g.left, 9, 21, 6);
    p.texts.push_back({mark.adjusted(0, 1.1, 0, 0), QStringLiteral("KOVANDOR"), RptFace::Sans, 8, true, RptAlign::Center});
    p.lines.push_back({mark.topLeft(), mark.topRight(), 0.3});
    p.lines.push_back({mark.bottomLeft(), mark.bottomRight(), 0.3});
    if (hasLogo) p.pictures.push_back(logo);
    for (const Memo& m : memos) {
      const QString text = FillListPlaceholders(QString::fromLatin1(m.text), spec, index);
      if (text.isEmpty()) continue;
      p.texts.push_back({m.box, text, m.face, m.listFont ? listPt : m.pt, m.bold, m.align});
    }
    p.lines.push_back({QPointF(g.left, 34.5), QPointF(g.right, 34.5), 0.3});
    p.lines.push_back({QPointF(g.left, foot + 4), QPointF(g.right, foot + 4), 0.3});
    return &p;
  };

  // Opened before the loop, so an empty list still yields one page with header and footer.
  RptPage* page = newPage();
  int row = 0;
  for (const QString& raw : spec.lines) {
    const QString line = ExpandTabs(raw);
    const QStringList parts = line.size() > maxChars ? WrapListLine(line, maxChars) : QStringList{line};
    for (const QString& part : parts) {
      // The page turns only when another row is waiting, so a list of exactly pageLen rows leaves
      // no blank page behind it.
      if (row == pageLen) {
        page = newPage();
        row = 0;
      }
      // An empty row makes no text object but still takes its place in the count.
      if (!part.isEmpty())
        page->texts.push_back(
            {QRectF(g.left, g.listTop + row * pitch, width, pitch), part, RptFace::Mono, listPt, false, RptAlign::Left});
      ++row;
    }
  }
  return doc;
}

}  // namespace kv
