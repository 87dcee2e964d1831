/*
 * Drives the print preview window through its named actions, keys and entry functions, and checks
 * what it shows and which files it writes. Tests that need a ready preview build a Window, which
 * lays out a list without entering the modal loop. Dialogs, the printer and the mail program are
 * replaced by callbacks on the window, while a ScriptedUiPort collects messages so that they can
 * be counted and compared. Calls that do block in a modal loop are answered by a WhenModal handler
 * set up beforehand. Report settings come from an EnvScope, which has to be in force when a list
 * or document is prepared.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QApplication>
#include <QPrinter>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/zstream.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "core/munkater.h"
#include "core/options.h"
#include "helpers.h"
#include "ui/uitest_util.h"
#include "report/frpnyomtat.h"
#include "report/kvdf.h"
#include "report/rptpaint.h"
#include "report/rptpreview.h"
#include "report/rpttexts.h"

using namespace kv;
using kvtest::Q;
using kvtest::S;

namespace {

// A wrong action name fails here with the name in the message instead of calling through a null
// pointer. The ASSERT ends only this helper, so the test itself continues with its next check.
void Trigger(TfrmFrpPrint& w, const char* name) {
  QAction* a = w.findChild<QAction*>(QString::fromLatin1(name));
  ASSERT_NE(a, nullptr) << name;
  a->trigger();
}

// A preview of a 150-line list, shown without its modal loop.
struct Window {
  // Members are constructed in the order they are declared and destroyed in reverse. With env
  // before w, the window lives entirely inside the report environment it was given; swapping the
  // two would break that.
  kvtest::EnvScope env;
  TfrmFrpPrint w;
  explicit Window(int lines = 150, const kv::ReportEnv& e = kvtest::TestEnv()) : env(e) {
    w.SetupList(kvtest::PointLines(lines), QStringLiteral("Felmérő: Nagy Ödön"),
                QStringLiteral("Psz        Jel          Irányérték"), QStringLiteral("Mérési jegyzőkönyv"),
                QStringLiteral("(kivonat)"), 1, QString());
    w.resize(900, 700);
    w.show();
    // Prepared() is read by the tests straight after construction, so the layout has to be
    // finished here.
    w.PrepareReport();
  }
};

TEST(PreviewZoom, StepsAndClamps) {
  // Zooming in multiplies by 1.25 and stops at 800: 700 would give 875 and becomes 800. Zooming
  // out multiplies by 0.75, but 13 gives 10 and not 9.75. As 13.3 still gives 9.975, the lower
  // limit is not a plain clamp of the result at 10.
  struct {
    double from, in, out;
  } cases[] = {{100, 125, 75}, {600, 750, 450}, {700, 800, 525}, {800, 800, 600},
               {13, 16.25, 10}, {20, 25, 15},   {13.3, 16.625, 9.975}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RptZoomIn(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(RptZoomOut(c.from), c.out) << c.from;
  }
}

TEST(PreviewWindow, CommandsMoveThroughPagesAndZoomWithTheStatusShowingIt) {
  Window f;
  TfrmFrpPrint& w = f.w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Nyomtatási kép"));
  EXPECT_EQ(w.ReportTitle(), QStringLiteral("Mérési jegyzőkönyv_(kivonat)"));
  ASSERT_EQ(w.Prepared().pages.size(), 3u);
  EXPECT_EQ(w.Preview()->ViewMode(), TRptPreview::Mode::PageWidth);  // the initial mode

  Trigger(w, "tbi100");
  EXPECT_EQ(w.ZoomText(), QStringLiteral("100%"));
  Trigger(w, "tbiZoomIn");
  EXPECT_EQ(w.ZoomText(), QStringLiteral("125%"));
  Trigger(w, "tbiZoomOut");
  Trigger(w, "tbiZoomOut");
  EXPECT_EQ(w.ZoomText(), QStringLiteral("70%"));  // 93.75 % then 70.3 %
  Trigger(w, "tbiFitWidth");
  const double width = w.Preview()->Zoom();
  Trigger(w, "tbiOnePage");
  EXPECT_LT(w.Preview()->Zoom(), width);  // the whole page is shorter than the window is wide
  Trigger(w, "tbiTwoPages");
  EXPECT_EQ(w.Preview()->ViewMode(), TRptPreview::Mode::TwoPages);
  // In a fitting mode the zoom depends on the window size. The events are processed first so that
  // the resize has reached the preview, and then the status text must agree with the zoom in use.
  w.resize(1200, 700);
  QApplication::processEvents();
  EXPECT_EQ(w.ZoomText(), QString::asprintf("%0.0f%%", w.Preview()->Zoom()));

  Trigger(w, "tbiLast");
  EXPECT_EQ(w.Preview()->Page(), 2);
  // Page indexes start at 0, so 2 is the last of three pages, and a further step forward stays
  // there.
  Trigger(w, "tbiNext");
  EXPECT_EQ(w.Preview()->Page(), 2);
  Trigger(w, "tbiPrev");
  EXPECT_EQ(w.Preview()->Page(), 1);
  Trigger(w, "tbiFirst");
  EXPECT_EQ(w.Preview()->Page(), 0);
  // The keys of the items.
  w.activateWindow();
  // Shortcuts work only in the active window, hence the activation before the first key.
  QTest::keyClick(&w, Qt::Key_PageDown);
  EXPECT_EQ(w.Preview()->Page(), 1);
  QTest::keyClick(&w, Qt::Key_End);
  EXPECT_EQ(w.Preview()->Page(), 2);
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_EQ(w.Preview()->Page(), 0);
  // The window is still in two-page mode here, so the key has to leave the fitting mode as well as
  // set the zoom.
  QTest::keyClick(&w, Qt::Key_Z, Qt::ShiftModifier);
  EXPECT_EQ(w.ZoomText(), QStringLiteral("100%"));
  // KV_REPORT_LOOK=folder keeps a picture of the window for a look by eye.
  const QString look = qEnvironmentVariable("KV_REPORT_LOOK");
  if (!look.isEmpty()) {
    Trigger(w, "tbiTwoPages");
    w.grab().save(look + QStringLiteral("/preview.png"));
  }
}

TEST(PreviewWindow, SearchFindsTextRunsPageAfterPageAndSaysWhenNothingIsLeft) {
  Window f;
  TfrmFrpPrint& w = f.w;
  EXPECT_TRUE(w.FindNext(QStringLiteral("1100")));  // line 100: page 2
  EXPECT_EQ(w.Preview()->Page(), 1);
  EXPECT_FALSE(w.FindNext(QStringLiteral("1100")));
  // The failed search before this one does not leave the position stuck at the end: the new text
  // is found on page 0, ahead of the earlier hit on page 1.
  EXPECT_TRUE(w.FindNext(QStringLiteral("nagy ödön")));  // case does not matter
  EXPECT_EQ(w.Preview()->Page(), 0);

  ScriptedUiPort port;
  UiPortScope scope(port);
  // Returning true stands for an accepted search dialog. The text occurs nowhere in the list, so
  // exactly one message naming it is expected.
  w.askSearchText = [](QString& t) {
    t = QStringLiteral("nincs ilyen");
    return true;
  };
  Trigger(w, "tbiSearch");
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_NE(port.shown[0].text.find("nincs ilyen"), std::string::npos);
}

TEST(PreviewWindow, PrintGoesToThePrinterWithTheReportTitleAsJobName) {
  Window f;
  TfrmFrpPrint& w = f.w;
  const auto dir = kvtest::FreshDir("print");
  QString docName;
  // The job name is noted before anything is changed, which shows that the window sets it before
  // asking for the printer. Output is then turned into a PDF file, so the test needs no real
  // printer. QPrinter counts pages from 1, so 2 to 3 are the last two.
  w.askPrinter = [&](QPrinter& p) {
    docName = p.docName();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(Q((dir / "nyomtatas.pdf").string()));
    p.setPrintRange(QPrinter::PageRange);
    p.setFromTo(2, 3);
    return true;
  };
  Trigger(w, "tbiPrint");
  EXPECT_EQ(docName, QStringLiteral("Mérési jegyzőkönyv_(kivonat)"));
  // file_size throws when the file is missing, so this line covers both its existence and its
  // having some content.
  EXPECT_GT(std::filesystem::file_size(dir / "nyomtatas.pdf"), 1000u);
}

TEST(PreviewWindow, ExportWritesTheChosenTypeAndTracesTheTypeIndex) {
  // A settings folder of its own: other test programs running at the same time empty the
  // shared one's trace when they start.
  const auto settings = kvtest::FreshDir("export_settings");
  std::filesystem::create_directories(settings / "Kovandor");
  setenv("XDG_DATA_HOME", settings.c_str(), 1);
  Window f;
  TfrmFrpPrint& w = f.w;
  const auto dir = kvtest::FreshDir("export");
  int type = 0;
  // The callback holds type by reference, so each round of the loop below answers with another
  // index. The extension xyz is deliberately none of the offered ones: the export has to replace
  // it with kvdf, rtf or tif according to the index.
  w.askExportFile = [&](QString& file, int& t) {
    file = Q((dir / "report.xyz").string());
    t = type;
    return true;
  };
  // The trace goes to debug.txt, and to stderr when asked for; stderr is this process's own.
  setenv("KOVANDOR_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  for (type = 1; type <= 3; ++type) Trigger(w, "tbiExport");
  const std::string trace = testing::internal::GetCapturedStderr();
  unsetenv("KOVANDOR_TRACE");
  EXPECT_TRUE(std::filesystem::exists(dir / "report.kvdf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "report.rtf"));
  // The TIFF export writes one file per page, numbered from 1 with five digits. 150 lines make
  // three pages, so a fourth file must not appear.
  for (const char* n : {"report_00001.tif", "report_00002.tif", "report_00003.tif"})
    EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
  EXPECT_FALSE(std::filesystem::exists(dir / "report_00004.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "report.xyz"));

  EXPECT_NE(trace.find("sd.FileTypeIndex=1"), std::string::npos);
  EXPECT_NE(trace.find("sd.FileTypeIndex=3"), std::string::npos);

  // Cancel writes nothing.
  std::filesystem::remove(dir / "report.kvdf");
  w.askExportFile = [](QString&, int&) { return false; };
  Trigger(w, "tbiExport");
  EXPECT_FALSE(std::filesystem::exists(dir / "report.kvdf"));
}

TEST(PreviewWindow, ADocumentSavedAndLoadedShowsTheSamePagesAndTheInfoOfItsSaving) {
  const auto dir = kvtest::FreshDir("saveload");
  const QString file = Q((dir / "napló.kvdf").string());
  RptDocument saved;
  {
    // The inner block closes the first window before the document is loaded, and the copy of its
    // pages outlives it for the comparison.
    Window f;
    f.w.ExportTo(file, 1);
    saved = f.w.Prepared();
  }
  // The environment for loading differs in workspace and user from the one used for saving. The
  // info box can therefore show the old names only if they come from the file.
  kv::ReportEnv later = kvtest::TestEnv();
  later.workspaceName = QStringLiteral("Másik");
  later.userName = QStringLiteral("Tóth Béla");
  kvtest::EnvScope env(later);
  TfrmFrpPrint w;
  ScriptedUiPort port;
  UiPortScope scope(port);
  ASSERT_TRUE(w.LoadDocument(file));
  ASSERT_EQ(w.Prepared().pages.size(), saved.pages.size());
  for (size_t i = 0; i < saved.pages.size(); ++i)
    EXPECT_EQ(RptPageLines(w.Prepared().pages[i]), RptPageLines(saved.pages[i]));
  EXPECT_EQ(w.ReportTitle(), QStringLiteral("Mérési jegyzőkönyv_(kivonat)"));

  Trigger(w, "tbiInfo");
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].caption, "KVDF Info");
  EXPECT_EQ(port.shown[0].kind, MsgKind::Info);
  const std::string& t = port.shown[0].text;
  // rfind with position 0 can match only at the start, which makes this a prefix test. The date
  // after the prefix is left unchecked.
  EXPECT_EQ(t.rfind("Munkaterület: Szőlőhegy\nMunkaszám: 2026/117\n\nLétrehozta: Kovács Árpád - Földmérő Kft.\n\nDátum: ", 0),
            0u)
      << t;

  // Exporting the loaded document writes its pages, with the info of this moment.
  const QString again = Q((dir / "ujra.kvdf").string());
  w.ExportTo(again, 1);
  const KvdfLoad r = LoadKvdf(again);
  ASSERT_EQ(r.status, KvdfLoad::Ok);
  EXPECT_EQ(r.info.Munkater, "Másik");
  EXPECT_EQ(r.info.UserName, "Tóth Béla");
  ASSERT_EQ(r.doc.pages.size(), saved.pages.size());
  EXPECT_EQ(RptPageLines(r.doc.pages[0]), RptPageLines(saved.pages[0]));
}

TEST(PreviewWindow, RefusedDocumentsLeaveThePreviewAsItWasAndNoFileBehind) {
  Window f;
  TfrmFrpPrint& w = f.w;
  // This is a copy taken before the failing loads, since a reference could not reveal a change
  // made by them.
  const RptDocument before = w.Prepared();
  const TKvdfInfo infoBefore = w.DocumentInfo();
  const auto dir = kvtest::FreshDir("refused");
  const std::string info(656, '\0');
  // The two files fail at different depths. The first is turned away by its magic, which the plain
  // message quotes; the second has the right magic and a full info block of 656 bytes, and fails
  // only on its pages, which gives an error message.
  struct Case {
    const char* name;
    std::string bytes;
    MsgKind kind;
    std::string text, caption;
  } cases[] = {
      {"koord.kvdf", ZCompress("QKJ3" + std::string(100, '\0'), 9), MsgKind::Plain, "Érvénytelen dokumentum! [QKJ3]",
       "Kovandor"},
      {"idegen.kvdf", ZCompress("QDF3" + info + "TPF0" + std::string(300, 'x'), 9), MsgKind::Error,
       "Nem tudtam betölteni a dokumentumot", "Kovandor hiba"},
  };
  // Counting the entries of the temporary folder before and after shows whether a refused load
  // left a file there.
  const auto tempBefore = std::distance(std::filesystem::directory_iterator(GetTempFolder()), {});
  for (const Case& c : cases) {
    WriteFileAtomic(dir / c.name, c.bytes);
    ScriptedUiPort port;
    UiPortScope scope(port);
    EXPECT_FALSE(w.LoadDocument(Q((dir / c.name).string())));
    ASSERT_EQ(port.shown.size(), 1u) << c.name;
    EXPECT_EQ(port.shown[0].kind, c.kind) << c.name;
    EXPECT_EQ(port.shown[0].text, c.text);
    EXPECT_EQ(port.shown[0].caption, c.caption);
    ASSERT_EQ(w.Prepared().pages.size(), before.pages.size());
    EXPECT_EQ(RptPageLines(w.Prepared().pages[1]), RptPageLines(before.pages[1]));
    EXPECT_EQ(w.DocumentInfo().Created, infoBefore.Created);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(GetTempFolder()), {}), tempBefore);
}

TEST(PreviewWindow, MailHandsTheDocumentToTheMailProgramOrSaysWhereItIs) {
  Window f;
  TfrmFrpPrint& w = f.w;
  QString program;
  QStringList args;
  // The callback records the command instead of starting it, and true reports a successful start,
  // after which no message may appear.
  w.startProgram = [&](const QString& p, const QStringList& a) {
    program = p;
    args = a;
    return true;
  };
  ScriptedUiPort port;
  UiPortScope scope(port);
  const QString name = w.SendByMail();
  EXPECT_EQ(name, Q(GetTempFolder()) + QStringLiteral("Szőlőhegy.kvdf"));
  EXPECT_EQ(program, QStringLiteral("xdg-email"));
  EXPECT_TRUE(args.contains(QStringLiteral("--attach")));
  EXPECT_EQ(args.back(), name);
  EXPECT_EQ(LoadKvdf(name).status, KvdfLoad::Ok);  // still there for the mail program to read
  EXPECT_TRUE(port.shown.empty());

  // When the program cannot be started, the user must still be able to find the document, so the
  // single message has to contain its path.
  w.startProgram = [](const QString&, const QStringList&) { return false; };
  w.SendByMail();
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_NE(port.shown[0].text.find(S(name)), std::string::npos);
}

TEST(PreviewWindow, NoWorkspaceMailsUnderAFixedName) {
  kv::ReportEnv env = kvtest::TestEnv();
  env.workspaceName.clear();
  Window f(10, env);
  f.w.startProgram = [](const QString&, const QStringList&) { return true; };
  EXPECT_EQ(f.w.SendByMail(), Q(GetTempFolder()) + QStringLiteral("Kovandor.kvdf"));
}

TEST(PrintTextList, ShowsTheListModallyAndFreesTheWindow) {
  kvtest::EnvScope env;
  size_t pages = 0;
  QString title;
  // The handler must be in place before PrintTextList is called, because that call returns only
  // once the window is closed by reject(). Page count and title are copied out for the same
  // reason: afterwards the window is gone and frmFrpPrint is null.
  auto preview = kvtest::WhenModal<TfrmFrpPrint>([&](TfrmFrpPrint* w) {
    EXPECT_EQ(w, frmFrpPrint);
    pages = w->Prepared().pages.size();
    title = w->ReportTitle();
    w->reject();
  });
  const std::vector<std::string> lines(120, "  1001   Álláspont");
  PrintTextList(lines, "", "", "Területszámítási jegyzőkönyv", "", 1, "");
  EXPECT_EQ(pages, 3u);
  // With an empty subtitle the title stands alone, without the underscore that joins the two parts
  // in the other tests.
  EXPECT_EQ(title, QStringLiteral("Területszámítási jegyzőkönyv"));
  EXPECT_EQ(frmFrpPrint, nullptr);
}

TEST(PreviewWindow, ExportDialogStartsInTheWorkspaceFolderWithTheWorkspaceName) {
  const auto dir = kvtest::FreshDir("exportdlg");
  kv::ReportEnv env = kvtest::TestEnv();
  env.workspaceDir = Q(dir.string()) + '/';
  Window f(30, env);
  auto dialog = kvtest::WhenModal<QFileDialog>([&](QFileDialog* dlg) {
    QFileDialog& d = *dlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Exportálás..."));
    EXPECT_EQ(QDir(d.directory()).absolutePath(), Q(dir.string()));
    const auto* edit = d.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Szőlőhegy.kvdf"));
    EXPECT_EQ(d.nameFilters(), (QStringList{QStringLiteral("Kovandor Document Format (*.kvdf)"),
                                            QStringLiteral("Rich Text Format (*.rtf)"),
                                            QStringLiteral("TIFF kép (*.tif)")}));
    // The user picks the type in the list: the name follows with its extension.
    auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(1);
    // Changing the index in code does not emit activated, which Qt sends only for a choice by the
    // user, so the signal is emitted by hand to make the file name follow.
    emit types->activated(1);
    EXPECT_EQ(edit->text(), QStringLiteral("Szőlőhegy.rtf"));
    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
    // possible, and as the function is virtual, the file dialog's own version still runs.
    static_cast<QDialog&>(d).accept();
  });
  Trigger(f.w, "tbiExport");
  EXPECT_TRUE(std::filesystem::exists(dir / "Szőlőhegy.rtf"));
}

TEST(OpenKvdfDocument, ShowsTheChosenDocumentAndImportReplacesIt) {
  const auto dir = kvtest::FreshDir("open");
  {
    // The documents are told apart by their page counts: 10 lines give one page, 100 lines give
    // two.
    Window a(10);
    a.w.ExportTo(Q((dir / "egy.kvdf").string()), 1);
  }
  {
    Window b(100);
    b.w.ExportTo(Q((dir / "ketto.kvdf").string()), 1);
  }
  kvtest::EnvScope env;
  size_t pages = 0, imported = 0;
  QString opened;
  auto preview = kvtest::WhenModal<TfrmFrpPrint>([&](TfrmFrpPrint* w) {
    EXPECT_EQ(w, frmFrpPrint);
    pages = w->Prepared().pages.size();
    // The import runs while the window is already open on the first document, so the second must
    // replace both the pages and the name of the opened file.
    w->askOpenFile = [&] { return Q((dir / "ketto.kvdf").string()); };
    Trigger(*w, "tbiImport");
    imported = w->Prepared().pages.size();
    opened = w->OpenedFile();
    w->reject();
  });
  OpenKvdfDocument([&] { return Q((dir / "egy.kvdf").string()); });
  EXPECT_EQ(pages, 1u);
  EXPECT_EQ(imported, 2u);
  EXPECT_EQ(opened, Q((dir / "ketto.kvdf").string()));
  EXPECT_EQ(frmFrpPrint, nullptr);

  // Cancel does nothing: a preview opened here would be a window nobody answers.
  OpenKvdfDocument([] { return QString(); });
  EXPECT_EQ(frmFrpPrint, nullptr);
}

TEST(ReportEnvironment, ComesFromTheSettingsTheWorkspaceAndKovandorIni) {
  const auto dir = kvtest::FreshDir("env");
  {
    TIniFile ini(dir / "Kovandor.ini");
    ini.WriteString("User", "Name", "Szabó Ilona");
    ini.WriteString("User", "Company", "Térkép Zrt.");
    ini.UpdateFile();
  }
  // Options and Munkater are globals shared with the other tests. They are saved here and put back
  // as soon as CurrentReportEnv has run; the checks below read only the returned copy.
  const TOptions savedOptions = Options;
  const Tmunkater savedMunkater = Munkater;
  Options.IniFile = (dir / "Kovandor.ini").string();
  Options.PageLen = 60;
  Options.LogoUse = true;
  Options.LogoFilename = "/nincs/logo.png";
  Munkater.Nev = "Dűlő";
  Munkater.Munkaszam = "M-7";
  const ReportEnv env = CurrentReportEnv();
  Options = savedOptions;
  Munkater = savedMunkater;
  EXPECT_EQ(env.userName, QStringLiteral("Szabó Ilona"));
  EXPECT_EQ(env.company, QStringLiteral("Térkép Zrt."));
  EXPECT_EQ(env.workspaceName, QStringLiteral("Dűlő"));
  EXPECT_EQ(env.jobNumber, QStringLiteral("M-7"));
  EXPECT_EQ(env.pageLen, 60);
  EXPECT_TRUE(env.logoUse);

  // A logo file that is missing prints no logo and says nothing.
  kvtest::EnvScope scope(env);
  ScriptedUiPort port;
  UiPortScope ps(port);
  TfrmFrpPrint w;
  w.SetupList({QStringLiteral("a")}, {}, {}, QStringLiteral("Cím"), {}, 1, {});
  w.PrepareReport();
  EXPECT_TRUE(w.Prepared().pages.at(0).pictures.empty());
  EXPECT_TRUE(port.shown.empty());

  // With the file there, every page header carries the logo.
  QImage logo(120, 60, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  ASSERT_TRUE(logo.save(Q((dir / "logo.png").string())));
  ReportEnv withLogo = env;
  withLogo.logoFile = Q((dir / "logo.png").string());
  kvtest::EnvScope scope2(withLogo);
  // The window was built before this environment came into force, yet the logo must appear: the
  // settings have to be read when a list is set up or prepared, not in the constructor.
  w.SetupList(kvtest::PointLines(120), {}, {}, QStringLiteral("Cím"), {}, 1, {});
  w.PrepareReport();
  ASSERT_EQ(w.Prepared().pages.size(), 2u);  // 60 lines a page
  for (const RptPage& p : w.Prepared().pages) {
    ASSERT_EQ(p.pictures.size(), 1u);
    EXPECT_EQ(p.pictures[0].image.size(), QSize(120, 60));
  }
}

TEST(PrintResources, TheLanguageLibraryGivesHungarianTexts) {
  // The library may already be loaded at this point, so it is released first to make the built-in
  // English text visible.
  FreePrintResources();
  EXPECT_EQ(RptText(RptTextId::SearchCaption), QStringLiteral("Find"));  // built in
  ASSERT_TRUE(LoadPrintResources());  // beside the program
  EXPECT_EQ(RptText(RptTextId::SearchCaption), QStringLiteral("Keresés"));
  // The first arg fills the lowest-numbered place marker and the second the next, giving page 2 of
  // 5.
  EXPECT_EQ(RptText(RptTextId::PageOfPages).arg(2).arg(5), QStringLiteral("2. oldal / 5"));
}

}  // namespace
