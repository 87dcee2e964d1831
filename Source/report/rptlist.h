// The list report: a fixed-width text list of any length flowed over A4 pages, each with the page
// header (logo, title, subtitle, workspace, info, job number, column header) and the page footer
// (user, page number). No window needed.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "report/rptdoc.h"

namespace kv {

struct ListReportSpec {
  QStringList lines;   // the list, printed unchanged in a fixed-width face
  QString info;        // "{info}"
  QString listHeader;  // "{listafej}", the column header
  QString title;       // "{cim}"
  QString subtitle;    // "{alcim}"
  int startPage = 1;   // number printed on the first page
  QString jobNumber;   // "{msz}"; empty = the workspace's job number
  // From the settings and the open workspace.
  QString userName, company;
  QString workspaceName, workspaceJobNumber;
  int pageLen = 57;    // list lines per page
  QImage logo;         // the user's logo picture; null = none
};

// Report title and print job name: the title, with "_" and the subtitle when there is one.
QString ListReportTitle(const QString& title, const QString& subtitle);

// "Felhasználó: " followed by name - company, the one that is set, or nothing.
QString ListUserText(const QString& userName, const QString& company);

// The placeholder rule of every template: a text object's first line (up to the first line
// break) is replaced when it equals a placeholder exactly, case and blanks included; the lines
// behind it stay.
bool FirstLineIs(const QString& text, QLatin1StringView placeholder);
QString ReplaceFirstLine(const QString& text, const QString& by);

// The text a header or footer object prints: when its first line is exactly one of the
// placeholders ({user}, {munkater}, {info}, {listafej}, {cim}, {alcim}, {msz}, {oldal}) that line
// is replaced; the tests run in that order on the same text. pageIndex counts from 0.
QString FillListPlaceholders(const QString& text, const ListReportSpec& spec, int pageIndex);

// The list broken into rows of at most maxChars characters: at the last blank that fits, else hard.
QStringList WrapListLine(const QString& line, int maxChars);

// Page geometry of the list (millimetres on A4 portrait).
struct ListGeometry {
  double left = 20.0, right = 195.0;  // the printed band
  double listTop = 36.0;              // first list row
  double listBottom = 272.0;          // the list area ends above the footer rule
  double rowPitch = 3.6;              // row spacing of the list at 9 pt
  double listPt = 9.0;
  double pageWidth = 210.0, pageHeight = 297.0;
};

// The geometry of A4 landscape, for a list whose rows do not fit the portrait band.
ListGeometry LandscapeListGeometry();
// The smallest face a list takes on a portrait page before it turns to landscape (points).
inline constexpr double kListMinPortraitPt = 7.0;

// The pages of the list report, in time linear in the number of lines. A row is never broken:
// a list whose longest row (or header) does not fit the band at the face of the geometry is
// set in a smaller face, down to kListMinPortraitPt, and beyond that on landscape pages in the
// face that fits (a row is broken only where even a 3-point face would not hold it).
RptDocument LayoutTextList(const ListReportSpec& spec, const ListGeometry& g = ListGeometry());

}  // namespace kv
