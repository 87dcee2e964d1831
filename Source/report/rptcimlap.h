// The title page: its texts and include flags, the built-in template and the filling of its
// placeholders. No window needed.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include "report/rptdoc.h"
#include "report/rpttemplate.h"

namespace kv {

struct TitlePageSpec {
  // The texts, the date already formatted.
  QString Comp1, Comp2, WorkPlace, WorkName, WorkID, WorkDate, Sign1, Sign2, Sign3, WorkDesc, Instr, Ar;
  QString LogoFile;
  // Whether each goes on the page.
  bool OnComp1 = true, OnComp2 = true, OnWorkPlace = true, OnWorkName = true, OnWorkID = true, OnWorkDate = true,
       OnSign1 = true, OnSign2 = true, OnSign3 = true, OnWorkDesc = true, OnInstr = true, OnAr = true,
       OnLogo = true;
};

// "2024. március 5.": four-digit year, the month's full name in the locale, the day.
QString FormatTitleDate(const QDate& date, const QLocale& locale = QLocale::system());

// The text a title-page object prints: its first line replaced when it is one of the
// placeholders ({comp1}, {workplacec}, {workplace}...), by the text or caption when its flag is
// on and by nothing when it is off.
QString FillTitlePlaceholders(const QString& text, const TitlePageSpec& spec);

// The built-in title page "Kovandor - Címlap" (the program's own cimlap.kvrt).
RtTemplate BuiltInTitleTemplate();
// The template file when it names an existing file, else the built-in one. Throws TemplateError
// for a file that is not a usable template.
RtTemplate TitleTemplateFor(const QString& templateFile);
// The template with the logo in its picture object "Logo", when the flag is on, the file holds a
// picture and the template has such an object.
void PutTitleLogo(RtTemplate& t, const TitlePageSpec& spec);
// The printed page.
RptDocument PrepareTitlePage(const RtTemplate& t, const TitlePageSpec& spec);

}  // namespace kv
