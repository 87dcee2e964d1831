/*
 * Turns a title page template and a set of texts into a printable page. A caller picks the
 * template with TitleTemplateFor, may put the logo into it, and then prepares the page, where each
 * object's text goes through FillTitlePlaceholders. The logo changes the template itself, so it
 * has to be set before the page is prepared.
 */
#include "report/rptcimlap.h"

#include <QFile>
#include <QFileInfo>

#include "report/rptlist.h"

namespace kv {

// The order and the dots are fixed; only the month's name follows the locale. The day has no
// leading zero.
QString FormatTitleDate(const QDate& date, const QLocale& locale) {
  return locale.toString(date, QStringLiteral("yyyy. MMMM d."));
}

QString FillTitlePlaceholders(const QString& text, const TitlePageSpec& s) {
  struct Entry {
    const char* placeholder;
    bool on;
    QString by;
  };
  const Entry entries[] = {
      {"{comp1}", s.OnComp1, s.Comp1},
      {"{comp2}", s.OnComp2, s.Comp2},
      {"{workplacec}", s.OnWorkPlace, QStringLiteral("Munka helye:")},
      {"{workplace}", s.OnWorkPlace, s.WorkPlace},
      {"{worknamec}", s.OnWorkName, QStringLiteral("Munka megnevezése:")},
      {"{workname}", s.OnWorkName, s.WorkName},
      {"{workidc}", s.OnWorkID, QStringLiteral("Munkaszám:")},
      {"{workid}", s.OnWorkID, s.WorkID},
      {"{workdatec}", s.OnWorkDate, QStringLiteral("Dátum:")},
      {"{workdate}", s.OnWorkDate, s.WorkDate},
      {"{sign1}", s.OnSign1, s.Sign1},
      {"{sign2}", s.OnSign2, s.Sign2},
      {"{sign3}", s.OnSign3, s.Sign3},
      {"{workdesc}", s.OnWorkDesc, s.WorkDesc},
      {"{instrc}", s.OnInstr, QStringLiteral("Műszer:")},
      {"{instr}", s.OnInstr, s.Instr},
      {"{arc}", s.OnAr, QStringLiteral("Adatrögzítő:")},
      {"{ar}", s.OnAr, s.Ar},
  };
  // The first match ends the search, so an inserted text is not searched again: a WorkName of
  // "{ar}" stays as it is. A caption and its value share one flag, so {workidc} and {workid}
  // disappear together. With the flag off the first line becomes empty.
  for (const Entry& e : entries)
    if (FirstLineIs(text, QLatin1StringView(e.placeholder))) return ReplaceFirstLine(text, e.on ? e.by : QString());
  return text;
}

RtTemplate BuiltInTitleTemplate() {
  QFile f(QStringLiteral(":/report/cimlap.kvrt"));
  if (!f.open(QIODevice::ReadOnly)) throw TemplateError("A beépített címlap sablon hiányzik a programból.");
  const QByteArray bytes = f.readAll();
  return DecodeTemplate(std::string_view(bytes.constData(), size_t(bytes.size())), QStringLiteral("cimlap.kvrt"));
}

// An empty name, a missing file or a directory falls back to the built-in template without a
// message; only an existing file is loaded and can be refused.
RtTemplate TitleTemplateFor(const QString& templateFile) {
  if (!templateFile.isEmpty() && QFileInfo(templateFile).isFile()) return LoadTemplate(templateFile);
  return BuiltInTitleTemplate();
}

void PutTitleLogo(RtTemplate& t, const TitlePageSpec& spec) {
  // A missing logo, the flag off or no "Logo" object: no logo and no message.
  if (!spec.OnLogo) return;
  RtObject* logo = t.Find(QStringLiteral("Logo"));
  if (!logo || logo->kind != RtKind::Picture) return;
  const QImage image = ReadPictureFile(spec.LogoFile);
  // An unreadable picture file leaves the object with whatever picture the template gave it.
  if (!image.isNull()) SetObjectPicture(*logo, image, spec.LogoFile);
}

RptDocument PrepareTitlePage(const RtTemplate& t, const TitlePageSpec& spec) {
  return PrepareTemplate(t, [&spec](const RtObject& o) { return FillTitlePlaceholders(o.text, spec); });
}

}  // namespace kv
