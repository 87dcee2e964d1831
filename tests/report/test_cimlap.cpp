// The title page and the templates behind it: the built-in page, placeholders and flags, the logo,
// the date, the *.kvrt files and the title page in the preview.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <filesystem>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "helpers.h"
#include "report/frpnyomtat.h"
#include "report/kvdf.h"
#include "report/rptcimlap.h"
#include "report/rptpaint.h"
#include "report/rpttemplate.h"

using namespace kv;
using kvtest::Q;
using kvtest::S;

namespace {

TitlePageSpec FullSpec() {
  TitlePageSpec s;
  s.Comp1 = QStringLiteral("Pontos Mérés Földmérő Kft.");
  s.Comp2 = QStringLiteral("8200 Veszprém, Óváros tér 2.");
  s.WorkPlace = QStringLiteral("Balatonfüred");
  s.WorkName = QStringLiteral("Telekalakítás\nmásodik sor");
  s.WorkID = QStringLiteral("2024/031");
  s.WorkDate = QStringLiteral("2024. március 5.");
  s.Sign1 = QStringLiteral("készítette");
  s.Sign2 = QStringLiteral("ellenőrizte");
  s.Sign3 = QStringLiteral("jóváhagyta");
  s.WorkDesc = QStringLiteral("Változási vázrajz");
  s.Instr = QStringLiteral("Mérőállomás 5\"");
  s.Ar = QStringLiteral("terepi számítógép");
  return s;
}

const RptText* TextAt(const RptPage& p, const QString& text) {
  for (const RptText& t : p.texts)
    if (t.text == text) return &t;
  return nullptr;
}

QImage Picture(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Share of dark pixels in a box (mm) of a page picture of dpi.
double Ink(const QImage& img, const QRectF& mm, double dpi) {
  const double k = dpi / 25.4;
  const QRect r = QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toRect() & img.rect();
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 160) ++dark;
  return r.isEmpty() ? 0 : double(dark) / (r.width() * r.height());
}

}  // namespace

TEST(TitleTemplate, BuiltInPageStandsWhereTheTemplateUnitsPutIt) {
  const RtTemplate t = BuiltInTitleTemplate();
  EXPECT_EQ(t.title, QStringLiteral("Kovandor - Címlap"));
  EXPECT_EQ(t.objects.size(), 20u);
  const RptDocument doc = PrepareTitlePage(t, FullSpec());
  ASSERT_EQ(doc.pages.size(), 1u);
  const RptPage& p = doc.pages[0];
  // 1/96 inch: the makers' lines span 56..700 units = 14.82..185.21 mm.
  const RptText* comp1 = TextAt(p, FullSpec().Comp1);
  ASSERT_NE(comp1, nullptr);
  EXPECT_NEAR(comp1->box.left(), 14.817, 1e-3);
  EXPECT_NEAR(comp1->box.right(), 185.208, 1e-3);
  EXPECT_EQ(comp1->face, RptFace::Serif);
  EXPECT_TRUE(comp1->bold && comp1->italic);
  EXPECT_EQ(comp1->align, RptAlign::Center);
  // The lowest object, the data recorder, ends at 1008 units = 266.7 mm.
  const RptText* ar = TextAt(p, FullSpec().Ar);
  ASSERT_NE(ar, nullptr);
  EXPECT_NEAR(ar->box.bottom(), 266.7, 1e-3);
  const RptText* desc = TextAt(p, FullSpec().WorkDesc);
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(desc->underline);
  // The footer band sits on the bottom margin: 297.1 mm - (54 + 20) units.
  const RptText* mark = TextAt(p, QStringLiteral("Kovandor"));
  ASSERT_NE(mark, nullptr);
  EXPECT_NEAR(mark->box.top(), 297.1 - 74 * 25.4 / 96, 1e-9);
  EXPECT_EQ(QColor::fromRgba(mark->color), QColor(192, 192, 192));
  // A multi-line name keeps its lines; an empty logo frame prints nothing.
  EXPECT_NE(TextAt(p, FullSpec().WorkName), nullptr);
  EXPECT_TRUE(p.pictures.empty());
}

TEST(TitleTemplate, PlaceholdersFollowTheirFlagsAndOnlyExactFirstLines) {
  TitlePageSpec on = FullSpec();
  TitlePageSpec off = on;
  off.OnComp1 = off.OnComp2 = off.OnWorkPlace = off.OnWorkName = off.OnWorkID = off.OnWorkDate = off.OnSign1 =
      off.OnSign2 = off.OnSign3 = off.OnWorkDesc = off.OnInstr = off.OnAr = false;
  const struct {
    const char* text;
    QString whenOn;
  } cases[] = {
      {"{comp1}", on.Comp1},           {"{comp2}", on.Comp2},
      {"{workplacec}", "Munka helye:"}, {"{workplace}", on.WorkPlace},
      {"{worknamec}", "Munka megnevezése:"}, {"{workname}", on.WorkName},
      {"{workidc}", "Munkaszám:"},     {"{workid}", on.WorkID},
      {"{workdatec}", "Dátum:"},       {"{workdate}", on.WorkDate},
      {"{sign1}", on.Sign1},           {"{sign2}", on.Sign2},
      {"{sign3}", on.Sign3},           {"{workdesc}", on.WorkDesc},
      {"{instrc}", "Műszer:"},         {"{instr}", on.Instr},
      {"{arc}", "Adatrögzítő:"},       {"{ar}", on.Ar},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(FillTitlePlaceholders(text, on), c.whenOn) << c.text;
    EXPECT_EQ(FillTitlePlaceholders(text, off), QString()) << c.text;
    // The lines behind the first stay.
    EXPECT_EQ(FillTitlePlaceholders(text + QStringLiteral("\nalatta"), on), c.whenOn + QStringLiteral("\nalatta"));
  }
  for (const char* untouched : {"{comp1} ", "{COMP1}", " {comp1}", "elé\n{comp1}", "{comp1}\r", "{cim}"})
    EXPECT_EQ(FillTitlePlaceholders(QString::fromUtf8(untouched), on), QString::fromUtf8(untouched)) << untouched;
}

TEST(TitleTemplate, UntickingThePlaceBlanksCaptionAndPlaceOnThePrintedPage) {
  TitlePageSpec s = FullSpec();
  s.OnWorkPlace = false;
  const QStringList lines = RptPageLines(PrepareTitlePage(BuiltInTitleTemplate(), s).pages[0]);
  EXPECT_FALSE(lines.contains(QStringLiteral("Munka helye:")));
  EXPECT_FALSE(lines.contains(s.WorkPlace));
  EXPECT_TRUE(lines.contains(QStringLiteral("Munka megnevezése:")));
  EXPECT_TRUE(lines.contains(s.WorkID));
}

TEST(TitleTemplate, ALogoNeedsTheFlagTheFileAndALogoObject) {
  const auto dir = kvtest::FreshDir("cimlap_logo");
  const QString logo = Q((dir / "logo.png").string());
  ASSERT_TRUE(Picture(60, 40, Qt::darkBlue).save(logo));
  RtTemplate noLogo = BuiltInTitleTemplate();
  std::erase_if(noLogo.objects, [](const RtObject& o) { return o.name == QStringLiteral("Logo"); });
  const struct {
    bool flag;
    QString file;
    bool hasObject;
    bool printed;
  } cases[] = {
      {true, logo, true, true},
      {false, logo, true, false},
      {true, Q((dir / "nincs.png").string()), true, false},
      {true, QString(), true, false},
      {true, logo, false, false},
  };
  for (const auto& c : cases) {
    TitlePageSpec s = FullSpec();
    s.OnLogo = c.flag;
    s.LogoFile = c.file;
    RtTemplate t = c.hasObject ? BuiltInTitleTemplate() : noLogo;
    PutTitleLogo(t, s);
    const RptPage page = PrepareTitlePage(t, s).pages[0];
    ASSERT_EQ(page.pictures.size(), c.printed ? 1u : 0u) << c.flag << ' ' << S(c.file) << ' ' << c.hasObject;
    if (c.printed) {
      // The Logo frame: 600, 56; 100 x 100 units.
      EXPECT_NEAR(page.pictures[0].box.left(), 600 * 25.4 / 96, 1e-9);
      EXPECT_NEAR(page.pictures[0].box.width(), 100 * 25.4 / 96, 1e-9);
    }
  }
}

TEST(TitleTemplate, DateCarriesTheMonthNameOfTheLocale) {
  EXPECT_EQ(FormatTitleDate(QDate(2024, 3, 5), QLocale(QLocale::Hungarian, QLocale::Hungary)),
            QStringLiteral("2024. március 5."));
  EXPECT_EQ(FormatTitleDate(QDate(2023, 12, 24), QLocale(QLocale::Hungarian, QLocale::Hungary)),
            QStringLiteral("2023. december 24."));
  EXPECT_EQ(FormatTitleDate(QDate(2024, 3, 5), QLocale(QLocale::English, QLocale::UnitedKingdom)),
            QStringLiteral("2024. March 5."));
}

TEST(TemplateFile, EveryKindOfObjectReadsBackEqual) {
  RtTemplate t;
  t.title = QStringLiteral("Saját címlap – őszi");
  t.pageWidthMm = 297;  // A4 landscape
  t.pageHeightMm = 210;
  t.marginLeft = 113.5;
  t.marginTop = 20;
  t.marginRight = 0;
  t.marginBottom = 37.8;
  t.hasFooter = true;
  t.footerTop = 700;
  t.footerHeight = 24;
  RtObject text;
  text.name = QStringLiteral("felirat");
  text.box = QRectF(10.5, 20, 300, 22);
  text.text = QStringLiteral("{comp1}\nÁrvíztűrő tükörfúrógép \"idézet\" {}");
  text.face = RptFace::Mono;
  text.sizePt = 11.5;
  text.italic = text.underline = text.bold = true;
  text.color = qRgba(10, 20, 30, 255);
  text.align = RptAlign::Right;
  RtObject foot = text;
  foot.name = QStringLiteral("lab");
  foot.band = RtBand::PageFooter;
  foot.box = QRectF(600, 702, 100, 20);
  RtObject pic;
  pic.kind = RtKind::Picture;
  pic.name = QStringLiteral("Logo");
  pic.box = QRectF(600, 56, 100, 100);
  ASSERT_TRUE(SetObjectPicture(pic, Picture(30, 20, Qt::red), QStringLiteral("/home/u/logó.png")));
  RtObject line;
  line.kind = RtKind::Line;
  line.box = QRectF(56, 600, 644, 0);
  line.penWidth = 2;
  line.color = qRgba(0, 0, 200, 255);
  RtObject rect = line;
  rect.kind = RtKind::Rect;
  rect.box = QRectF(50, 50, 660, 960);
  rect.color = qRgba(0, 128, 0, 128);
  RtObject ell = rect;
  ell.kind = RtKind::Ellipse;
  t.objects = {text, foot, pic, line, rect, ell};

  const auto dir = kvtest::FreshDir("kvrt_round");
  const QString file = Q((dir / "sajat.kvrt").string());
  SaveTemplate(file, t);
  const RtTemplate back = LoadTemplate(file);
  EXPECT_TRUE(back == t);
  ASSERT_FALSE(back.objects[2].image.isNull());
  EXPECT_EQ(back.objects[2].image.pixelColor(5, 5), QColor(Qt::red));

  // The shapes reach the page in millimetres.
  const RptPage page = PrepareTemplate(back, {}).pages[0];
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_NEAR(page.lines[0].to.x(), 700 * 25.4 / 96, 1e-9);
  EXPECT_NEAR(page.lines[0].widthMm, 2 * 25.4 / 96, 1e-12);
  EXPECT_EQ(page.lines[0].color, qRgba(0, 0, 200, 255));
  ASSERT_EQ(page.shapes.size(), 2u);
  EXPECT_EQ(page.shapes[0].color, qRgba(0, 128, 0, 128));
  EXPECT_EQ(page.shapes[1].kind, RptShapeKind::Ellipse);
  EXPECT_EQ(page.pictures.size(), 1u);
}

TEST(TemplateFile, ForeignDamagedAndNewerFilesAreRefusedWithAMessage) {
  const std::string ours = EncodeTemplate(BuiltInTitleTemplate());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = ours;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"another engine's XML template", "<?xml version=\"1.0\"?><Report><Page/></Report>", "nem Kovandor címlap sablon"},
      {"a binary file", std::string("\x01\x02TfrReport\0\0\x7f", 14), "nem Kovandor címlap sablon"},
      {"JSON of somebody else", "{\"objects\": []}", "nem Kovandor címlap sablon"},
      {"empty file", "", "nem Kovandor címlap sablon"},
      {"cut short", ours.substr(0, ours.size() / 2), "sérült"},
      {"newer version", with("\"version\": 2", "\"version\": 7"), "újabb programváltozat"},
      {"number that is text", with("\"x\": 56", "\"x\": \"56\""), "sérült"},
      {"position off any paper", with("\"y\": 252", "\"y\": 1e300"), "sérült"},
      {"unknown object", with("\"type\": \"picture\"", "\"type\": \"script\""), "sérült"},
      {"bad colour", with("\"#ff000000\"", "\"szürke\""), "sérült"},
      {"margins wider than the page", with("\"marginLeft\": 54", "\"marginLeft\": 760"), "sérült"},
      {"negative margin", with("\"marginTop\": 54", "\"marginTop\": -1"), "sérült"},
      {"picture that is no picture", with("\"name\": \"Logo\"", "\"name\": \"Logo\", \"png\": \"AAAA\""), "sérült"},
  };
  for (const auto& c : cases) {
    try {
      DecodeTemplate(c.bytes, QStringLiteral("minta.kvrt"));
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const TemplateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("minta.kvrt"), std::string::npos) << c.what;
    }
  }
}

// A template the first version wrote, by hand as it laid them out (no colour on a line or a
// frame, no right and bottom margins): it reads with black lines, those margins 0.
TEST(TemplateFile, AFirstVersionTemplateReadsWithTheDefaults) {
  const std::string v1 =
      "{\n\t\"format\": \"Kovandor report template\",\n\t\"version\": 1,\n\t\"title\": \"régi\",\n"
      "\t\"page\": {\"widthMm\": 209.9, \"heightMm\": 297.1, \"marginLeft\": 54, \"marginTop\": 54},\n"
      "\t\"objects\": [\n"
      "\t\t{\"type\": \"line\", \"name\": \"Line1\", \"x\": 56, \"y\": 600, \"width\": 644, \"height\": 0, "
      "\"pen\": 2},\n"
      "\t\t{\"type\": \"rect\", \"name\": \"Rect1\", \"x\": 56, \"y\": 100, \"width\": 100, \"height\": 50},\n"
      "\t\t{\"type\": \"text\", \"name\": \"Memo1\", \"x\": 56, \"y\": 60, \"width\": 200, \"height\": 20, "
      "\"text\": \"{comp1}\"}\n"
      "\t]\n}\n";
  const RtTemplate t = DecodeTemplate(v1, QStringLiteral("regi.kvrt"));
  EXPECT_EQ(t.marginLeft, 54);
  EXPECT_EQ(t.marginRight, 0);
  EXPECT_EQ(t.marginBottom, 0);
  EXPECT_FALSE(t.hasFooter);
  ASSERT_EQ(t.objects.size(), 3u);
  EXPECT_EQ(t.objects[0].color, 0xFF000000u);
  EXPECT_EQ(t.objects[1].color, 0xFF000000u);
  EXPECT_EQ(t.objects[1].penWidth, 1);
  EXPECT_EQ(t.objects[2].color, 0xFF000000u);
  EXPECT_EQ(t.objects[2].sizePt, 10);
  // Saved again it is of the current version and reads back equal.
  const std::string again = EncodeTemplate(t);
  EXPECT_NE(again.find("\"version\": 2"), std::string::npos);
  EXPECT_TRUE(DecodeTemplate(again, QStringLiteral("regi.kvrt")) == t);
  const RptDocument doc = PrepareTemplate(t, {});
  EXPECT_NEAR(doc.marginLeftMm, 54 * 25.4 / 96, 1e-12);
  EXPECT_EQ(doc.marginRightMm, 0);
}

TEST(PageStream, FirstVersionPagesStillRead) {
  RptDocument doc;
  doc.title = QStringLiteral("régi");
  doc.pages.emplace_back().texts.push_back({QRectF(20, 30, 100, 5), QStringLiteral("Álláspont"), RptFace::Mono, 9,
                                             true, RptAlign::Right});
  const std::string v3 = SaveRptPages(doc);
  // Version 1 had no margins behind the page size (signature 8, version 4, the title's length 4
  // and bytes, width and height 16), and neither the style byte nor the colour behind a text.
  const size_t margins = 8 + 4 + 4 + size_t(doc.title.toUtf8().size()) + 16;
  std::string v1 = v3.substr(0, margins) + v3.substr(margins + 32, v3.size() - margins - 32 - 5);
  v1[8] = 1;
  const RptDocument back = LoadRptPages(v1);
  ASSERT_EQ(back.pages.size(), 1u);
  EXPECT_EQ(back.pages[0].texts[0].text, QStringLiteral("Álláspont"));
  EXPECT_FALSE(back.pages[0].texts[0].italic);
  EXPECT_EQ(back.pages[0].texts[0].color, 0xFF000000u);

  // Version 2 had no margins behind the page size and no colour behind a line.
  RptDocument lined;
  lined.pages.emplace_back().lines.push_back({QPointF(10, 10), QPointF(100, 10), 0.3, qRgb(200, 0, 0)});
  lined.marginLeftMm = 15;
  const std::string lined3 = SaveRptPages(lined);
  const RptDocument same = LoadRptPages(lined3);
  EXPECT_EQ(same.marginLeftMm, 15);
  EXPECT_EQ(same.pages[0].lines[0].color, qRgb(200, 0, 0));
  // The title is empty: the margins stand at 32.
  std::string v2x = lined3.substr(0, 32) + lined3.substr(64, lined3.size() - 64 - 4);
  v2x[8] = 2;
  const RptDocument old = LoadRptPages(v2x);
  EXPECT_EQ(old.marginLeftMm, 0);
  ASSERT_EQ(old.pages[0].lines.size(), 1u);
  EXPECT_EQ(old.pages[0].lines[0].color, 0xFF000000u);
  EXPECT_NEAR(old.pages[0].lines[0].to.x(), 100, 1e-12);
  // Margins that leave no page are damage.
  RptDocument wide = lined;
  wide.marginLeftMm = wide.marginRightMm = 105;
  EXPECT_THROW(LoadRptPages(SaveRptPages(wide)), FormatError);
}

TEST(TitlePagePreview, TemplateFileLogoAndInfoComeTogetherAndADocumentKeepsThePage) {
  kvtest::EnvScope env;
  const auto dir = kvtest::FreshDir("cimlap_preview");
  // A template of the user's: the built-in one with the maker's line moved down.
  RtTemplate own = BuiltInTitleTemplate();
  own.Find(QStringLiteral("comp1"))->box.moveTop(400);
  const QString file = Q((dir / "sajat.kvrt").string());
  SaveTemplate(file, own);

  TfrmFrpPrint w;
  w.SetupTitlePage(FullSpec(), file);
  w.PrepareReport();
  EXPECT_EQ(w.ReportTitle(), QStringLiteral("Kovandor - Címlap"));
  EXPECT_EQ(Q(w.DocumentInfo().Munkater), QStringLiteral("Szőlőhegy"));
  EXPECT_EQ(Q(w.DocumentInfo().UserName), QStringLiteral("Kovács Árpád"));
  const RptText* comp1 = TextAt(w.Prepared().pages.at(0), FullSpec().Comp1);
  ASSERT_NE(comp1, nullptr);
  EXPECT_NEAR(comp1->box.top(), 400 * 25.4 / 96, 1e-9);

  // Saved as a document and read back: the same page, styles and colours included.
  const QString kvdf = Q((dir / "cimlap.kvdf").string());
  w.ExportTo(kvdf, 1);
  const KvdfLoad back = LoadKvdf(kvdf);
  ASSERT_EQ(back.status, KvdfLoad::Ok);
  EXPECT_EQ(RptPageLines(back.doc.pages[0]), RptPageLines(w.Prepared().pages[0]));
  const RptText* mark = TextAt(back.doc.pages[0], QStringLiteral("Kovandor"));
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->italic);
  EXPECT_EQ(mark->color, w.Prepared().pages[0].texts.back().color);

  // No file or a missing one: the built-in page. A foreign file: refused, the window unchanged.
  TfrmFrpPrint w2;
  w2.SetupTitlePage(FullSpec(), Q((dir / "nincs.kvrt").string()));
  w2.PrepareReport();
  EXPECT_NEAR(TextAt(w2.Prepared().pages[0], FullSpec().Comp1)->box.top(), 252 * 25.4 / 96, 1e-9);
  const QString foreign = Q((dir / "idegen.kvrt").string());
  WriteFileAtomic(std::filesystem::path(S(foreign)), "<?xml version=\"1.0\"?><Report/>");
  EXPECT_THROW(w2.SetupTitlePage(FullSpec(), foreign), TemplateError);
  w2.PrepareReport();
  EXPECT_EQ(w2.ReportTitle(), QStringLiteral("Kovandor - Címlap"));
  EXPECT_EQ(w2.Prepared().pages.size(), 1u);
}

namespace {

// Pixels of a colour (within a tolerance) in a box (mm) of a page picture of dpi.
int PixelsLike(const QImage& img, const QRectF& mm, double dpi, QColor c, int tol = 60) {
  const double k = dpi / 25.4;
  const QRect r = QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toRect() & img.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tol) ++n;
    }
  return n;
}

// A landscape A5 sheet with a 30 mm left margin, a dark red maker's line that starts inside the
// margin, and a blue frame around the work's place.
RtTemplate MarginTemplate() {
  RtTemplate t;
  t.title = QStringLiteral("Kovandor - Címlap");
  t.pageWidthMm = 210;
  t.pageHeightMm = 148;
  const double u = 25.4 / 96;
  t.marginLeft = 30 / u;
  t.marginTop = t.marginRight = t.marginBottom = 10 / u;
  RtObject comp1;
  comp1.name = QStringLiteral("comp1");
  comp1.text = QStringLiteral("{comp1}");
  comp1.box = QRectF(10 / u, 40 / u, 150 / u, 12 / u);  // 10 mm to 160 mm
  comp1.sizePt = 28;
  comp1.bold = true;
  comp1.color = qRgb(200, 0, 0);
  RtObject place = comp1;
  place.name = QStringLiteral("WorkPlace");
  place.text = QStringLiteral("{workplace}");
  place.box = QRectF(40 / u, 80 / u, 120 / u, 10 / u);
  place.sizePt = 12;
  place.color = qRgb(0, 0, 0);
  RtObject frame;
  frame.kind = RtKind::Rect;
  frame.name = QStringLiteral("Keret");
  frame.box = QRectF(38 / u, 76 / u, 130 / u, 18 / u);
  frame.penWidth = 4;
  frame.color = qRgb(0, 0, 230);
  t.objects = {comp1, place, frame};
  return t;
}

}  // namespace

// The title page from a template of its own page, margins and colours, as the preview shows it:
// the page rendered to a PNG file and read back. Nothing lands in the left margin, the maker's
// line is red beyond it and the frame blue; a saved document keeps margins and colours.
TEST(TitlePagePreview, PageMarginsAndColoursOfTheTemplateReachThePage) {
  kvtest::EnvScope env;
  const auto dir = kvtest::FreshDir("cimlap_margins");
  const QString file = Q((dir / "a5.kvrt").string());
  SaveTemplate(file, MarginTemplate());
  TitlePageSpec spec = FullSpec();
  spec.Comp1 = QStringLiteral("MMMMMMMMMMMMMMMMMMMM");  // wide enough to run from 10 mm on
  TfrmFrpPrint w;
  w.SetupTitlePage(spec, file);
  w.PrepareReport();
  const RptDocument& doc = w.Prepared();
  EXPECT_EQ(doc.widthMm, 210);
  EXPECT_EQ(doc.heightMm, 148);
  EXPECT_NEAR(doc.marginLeftMm, 30, 1e-9);

  const double dpi = 100;
  const QString png = Q((dir / "cimlap.png").string());
  ASSERT_TRUE(RenderRptPage(doc, 0, dpi).save(png, "PNG"));
  const QImage img(png);
  ASSERT_FALSE(img.isNull());
  EXPECT_NEAR(img.width(), 210 / 25.4 * dpi, 1);
  EXPECT_NEAR(img.height(), 148 / 25.4 * dpi, 1);
  EXPECT_EQ(Ink(img, QRectF(0, 0, 29.5, 148), dpi), 0.0) << "ink in the left margin";
  EXPECT_EQ(Ink(img, QRectF(0, 0, 210, 9.5), dpi), 0.0) << "ink in the top margin";
  EXPECT_GT(PixelsLike(img, QRectF(30.5, 40, 40, 12), dpi, QColor(200, 0, 0)), 50);
  EXPECT_EQ(PixelsLike(img, QRectF(30.5, 40, 40, 12), dpi, QColor(0, 0, 0)), 0);
  EXPECT_GT(PixelsLike(img, QRectF(37, 75, 2, 20), dpi, QColor(0, 0, 230)), 10);  // the frame's left side
  EXPECT_GT(Ink(img, QRectF(40, 80, 60, 8), dpi), 0.005);                          // the place, black

  const QString kvdf = Q((dir / "cimlap.kvdf").string());
  w.ExportTo(kvdf, 1);
  const KvdfLoad back = LoadKvdf(kvdf);
  ASSERT_EQ(back.status, KvdfLoad::Ok);
  EXPECT_NEAR(back.doc.marginLeftMm, 30, 1e-9);
  ASSERT_EQ(back.doc.pages[0].shapes.size(), 1u);
  EXPECT_EQ(back.doc.pages[0].shapes[0].color, qRgb(0, 0, 230));
  EXPECT_EQ(RenderRptPage(back.doc, 0, dpi), RenderRptPage(doc, 0, dpi));
}

// The built-in page as the printer gets it: written as PDF, turned into a picture by the
// system's PDF renderer, and the ink found where each line belongs.
TEST(TitlePagePrint, BuiltInPageThroughPdfHasInkWhereTheTextsBelong) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  const auto dir = kvtest::FreshDir("cimlap_pdf");
  TitlePageSpec s = FullSpec();
  s.OnSign2 = false;
  const RptDocument doc = PrepareTitlePage(BuiltInTitleTemplate(), s);
  const QString pdf = Q((dir / "cimlap.pdf").string());
  WriteRptPdf(doc, pdf);
  QProcess p;
  p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     pdf, Q((dir / "cimlap").string())});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0);
  const QImage img(Q((dir / "cimlap.png").string()));
  ASSERT_FALSE(img.isNull());
  EXPECT_NEAR(img.width(), 209.9 / 25.4 * 100, 1.5);
  const double u = 25.4 / 96;
  auto box = [&](double x, double y, double w, double h) { return QRectF(x * u, y * u, w * u, h * u); };
  EXPECT_GT(Ink(img, box(56, 252, 644, 30), 100), 0.02);   // the maker's first line
  EXPECT_GT(Ink(img, box(56, 460, 96, 20), 100), 0.02);    // "Munka helye:"
  EXPECT_GT(Ink(img, box(524, 532, 176, 20), 100), 0.02);  // the date
  EXPECT_GT(Ink(img, box(76, 628, 200, 20), 100), 0.02);   // left signature
  EXPECT_EQ(Ink(img, box(300, 628, 150, 20), 100), 0.0);   // the middle one is off
  EXPECT_GT(Ink(img, box(160, 988, 536, 20), 100), 0.02);  // the data recorder
  EXPECT_EQ(Ink(img, box(56, 1020, 644, 40), 100), 0.0);   // nothing between it and the footer
  // The product's name in the footer is silver, not black.
  const QRectF footer(604 * u, 297.1 - 74 * u, 96 * u, 20 * u);
  EXPECT_EQ(Ink(img, footer, 100), 0.0);
}
