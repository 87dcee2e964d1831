// The document viewer: the preview window in viewer mode, started with or without a document,
// its mail of the opened file itself, its export without job data, and the program itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <filesystem>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/uiport.h"
#include "helpers.h"
#include "report/frpnyomtat.h"
#include "report/kvdf.h"
#include "report/rptlist.h"
#include "report/rptpreview.h"

using namespace kv;
using kvtest::Q;
using kvtest::S;

namespace {

// A document as the main program writes it: a list of n lines under the test's workspace.
QString MainProgramDocument(const std::filesystem::path& dir, const std::string& name, int lines) {
  // The environment lasts only until this function returns, so a test that calls it runs its
  // viewer without these job settings unless it makes a scope of its own.
  kvtest::EnvScope env;
  TfrmFrpPrint w;
  w.SetupList(kvtest::PointLines(lines), QStringLiteral("Vetület: EOV"), QStringLiteral("Psz        Jel"),
              QStringLiteral("Koordináta jegyzék"), QString(), 1, QString());
  // Format 1 writes a .kvdf file. ExportTo returns the names of the files written, and the first
  // is the document's real path.
  return w.ExportTo(Q((dir / name).string()), 1).front();
}

struct Started {
  QString program;
  QStringList args;
  int calls = 0;
};

// Replaces the start of an outside program with a recorder that reports success, so no mail window
// opens. The lambda holds a reference to s, which therefore has to live as long as the window may
// still start something.
void Record(TfrmFrpPrint& w, Started& s) {
  w.startProgram = [&s](const QString& p, const QStringList& a) {
    s.program = p;
    s.args = a;
    ++s.calls;
    return true;
  };
}

// findChild gives null for an unknown name and the callers use the result directly, so the names
// must match the object names of the actions exactly.
QAction* Item(TfrmFrpPrint& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

}  // namespace

TEST(Viewer, StartedWithADocumentShowsItAndMailsExactlyThatFile) {
  const auto dir = kvtest::FreshDir("viewer_start");
  const QString doc = MainProgramDocument(dir, "jegyzek.kvdf", 120);
  // The bytes and the number of entries in the temporary folder are taken before the viewer
  // exists. Compared again after the mail, they show that it attached the original and left no
  // copy there.
  const std::string before = ReadFileBytes(std::filesystem::path(S(doc)));
  const auto tempBefore = std::distance(std::filesystem::directory_iterator(GetTempFolder()), {});

  // Takes the place of message boxes and collects them in shown, so an empty list means the user
  // was told nothing. It is created before the window and so outlives it.
  ScriptedUiPort port;
  UiPortScope scope(port);
  TfrmFrpPrint w;
  StartKvdfViewer(w, {QStringLiteral("KVDFView"), doc});
  EXPECT_EQ(w.windowTitle(), QStringLiteral("KVDF Viewer"));
  EXPECT_FALSE(Item(w, "tbiExport")->isVisible());
  EXPECT_TRUE(Item(w, "tbiSendByMail")->isVisible());
  EXPECT_EQ(w.OpenedFile(), doc);
  // 120 lines at 57 to a page: two full pages and one with 6 rows.
  EXPECT_EQ(w.Prepared().pages.size(), 3u);
  EXPECT_EQ(w.Preview()->PageCount(), 3);
  EXPECT_TRUE(port.shown.empty());
  // The info of the main program's document: its workspace, job number, user and company.
  const QString info = w.InfoText();
  // Only the beginning is compared, because the date after it changes from run to run.
  EXPECT_TRUE(info.startsWith(QStringLiteral("Munkaterület: Szőlőhegy\nMunkaszám: 2026/117\n\n"
                                             "Létrehozta: Kovács Árpád - Földmérő Kft.\n\nDátum: ")))
      << S(info);

  Started s;
  Record(w, s);
  Item(w, "tbiSendByMail")->trigger();
  ASSERT_EQ(s.calls, 1);
  EXPECT_EQ(s.program, QStringLiteral("xdg-email"));
  // The subject is the bare file name, while the attachment is an absolute path, which holds
  // whatever folder the mail program starts in.
  EXPECT_EQ(s.args, (QStringList{QStringLiteral("--subject"), QStringLiteral("jegyzek.kvdf"),
                                 QStringLiteral("--attach"), QFileInfo(doc).absoluteFilePath()}));
  // Neither written nor copied.
  EXPECT_EQ(ReadFileBytes(std::filesystem::path(S(doc))), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(GetTempFolder()), {}), tempBefore);
  EXPECT_TRUE(port.shown.empty());
}

TEST(Viewer, WithoutADocumentNothingIsMailedAndAMissingArgumentSaysNothing) {
  ScriptedUiPort port;
  UiPortScope scope(port);
  // No argument, a file that does not exist, and a folder. The folder does exist, so a check for
  // existence alone would not be enough to turn it away.
  for (const QStringList& args : {QStringList{QStringLiteral("KVDFView")},
                                  QStringList{QStringLiteral("KVDFView"), QStringLiteral("/nincs/ilyen.kvdf")},
                                  QStringList{QStringLiteral("KVDFView"), QDir::tempPath()}}) {
    TfrmFrpPrint w;
    StartKvdfViewer(w, args);
    Started s;
    Record(w, s);
    Item(w, "tbiSendByMail")->trigger();
    EXPECT_EQ(s.calls, 0) << S(args.join(' '));
    // The direct call reports that nothing was sent, in agreement with the zero starts recorded
    // above.
    EXPECT_FALSE(w.SendOpenedFile());
    EXPECT_TRUE(w.OpenedFile().isEmpty());
    EXPECT_EQ(w.Preview()->PageCount(), 0);
  }
  EXPECT_TRUE(port.shown.empty());
}

TEST(Viewer, AfterImportTheSecondDocumentIsTheOneMailedAndARefusedOneIsNot) {
  const auto dir = kvtest::FreshDir("viewer_import");
  const QString first = MainProgramDocument(dir, "elso.kvdf", 10);
  const QString second = MainProgramDocument(dir, "masodik.kvdf", 200);
  const QString broken = Q((dir / "hibas.kvdf").string());
  // Plain text under the right extension, so the refusal has to come from the content and not from
  // the name.
  WriteFileAtomic(std::filesystem::path(S(broken)), "nem dokumentum");

  ScriptedUiPort port;
  UiPortScope scope(port);
  TfrmFrpPrint w;
  StartKvdfViewer(w, {QStringLiteral("KVDFView"), first});
  // Answers the file question in place of a dialog, so the import runs through without a user.
  w.askOpenFile = [&] { return second; };
  Item(w, "tbiImport")->trigger();
  EXPECT_EQ(w.OpenedFile(), second);
  // 200 lines make four pages and the first document had one, so the count shows which of the two
  // is loaded.
  EXPECT_EQ(w.Prepared().pages.size(), 4u);
  Started s;
  Record(w, s);
  w.SendOpenedFile();
  // The path to attach is the last argument of the mail command.
  EXPECT_EQ(s.args.back(), QFileInfo(second).absoluteFilePath());

  // A document that cannot be read is refused with a message; the pages shown stay.
  w.askOpenFile = [&] { return broken; };
  Item(w, "tbiImport")->trigger();
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_NE(port.shown[0].text.find("Érvénytelen dokumentum"), std::string::npos);
  // The count is still that of the second document: a failed import must not clear or replace the
  // pages already shown.
  EXPECT_EQ(w.Prepared().pages.size(), 4u);
}

TEST(Viewer, ExportWritesTheLoadedPagesUnderTheProductNameWithoutJobData) {
  const auto dir = kvtest::FreshDir("viewer_export");
  const QString doc = MainProgramDocument(dir, "be.kvdf", 70);
  kvtest::EnvScope env;  // a job is open in the settings: the viewer still uses none of it
  TfrmFrpPrint w;
  StartKvdfViewer(w, {QStringLiteral("KVDFView"), doc});
  const QString out = w.ExportTo(Q((dir / "ki.xyz").string()), 1).front();
  // The extension given is replaced by the one that belongs to the chosen format.
  EXPECT_EQ(out, Q((dir / "ki.kvdf").string()));
  const KvdfLoad back = LoadKvdf(out);
  ASSERT_EQ(back.status, KvdfLoad::Ok);
  // Neither the user stored in the opened document nor the one in the settings is passed on; the
  // product name stands in their place, and the other job fields stay empty.
  EXPECT_EQ(back.info.UserName, "Kovandor");
  EXPECT_EQ(back.info.Company, "");
  EXPECT_EQ(back.info.Munkater, "");
  EXPECT_EQ(back.info.Munkaszam, "");
  EXPECT_EQ(back.info.Kind, 1);
  // The sizes must agree before the loop, which uses one index for both documents.
  ASSERT_EQ(back.doc.pages.size(), w.Prepared().pages.size());
  for (size_t i = 0; i < back.doc.pages.size(); ++i)
    EXPECT_EQ(RptPageLines(back.doc.pages[i]), RptPageLines(w.Prepared().pages[i]));
}

// The mail through a stand-in xdg-email found on the PATH: it gets one argument list, the
// document's name among them untouched, even with blanks and a quote in it.
TEST(Viewer, TheMailProgramGetsTheDocumentAsAnArgumentNotAShellLine) {
  const auto dir = kvtest::FreshDir("viewer_xdg");
  // A blank, a quote and $(x) in the name: a shell line built from it would be split or expanded,
  // while an argument list passes it on unchanged.
  const QString doc = MainProgramDocument(dir, "a b'c $(x).kvdf", 5);
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  const std::string record = (dir / "args.txt").string();
  const std::string script = (bin / "xdg-email").string();
  WriteFileAtomic(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".part'\nmv '" +
                              record + ".part' '" + record + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin.string()) + ':' + oldPath);

  TfrmFrpPrint w;
  StartKvdfViewer(w, {QStringLiteral("KVDFView"), doc});
  EXPECT_TRUE(w.SendOpenedFile());
  // The mail program runs on its own after SendOpenedFile returns, so its record is awaited for up
  // to 200 * 50 ms, or ten seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) QTest::qWait(50);
  // Restored before the assertion, which leaves the test at once on failure and would carry the
  // changed path into later tests.
  qputenv("PATH", oldPath);
  ASSERT_TRUE(std::filesystem::exists(record));
  const QString got = Q(ReadFileBytes(record));
  EXPECT_EQ(got, QStringLiteral("--subject\na b'c $(x).kvdf\n--attach\n") + QFileInfo(doc).absoluteFilePath() + '\n');
}

// The program itself starts with a document and no settings folder at all, and stays up.
TEST(Viewer, TheProgramStartsWithoutASettingsFolder) {
  const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/KVDFView");
  if (!QFile::exists(exe)) GTEST_SKIP() << "KVDFView is not built";
  const auto dir = kvtest::FreshDir("viewer_program");
  const QString doc = MainProgramDocument(dir, "dok.kvdf", 30);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const auto nowhere = dir / "nincs";
  // Points the data folder at a path that was never created; the last check makes sure that the
  // program did not create its own folder there.
  env.insert(QStringLiteral("XDG_DATA_HOME"), Q(nowhere.string()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(exe, {doc});
  ASSERT_TRUE(p.waitForStarted(10000));
  // Here false is the good result: the program is still running after three seconds instead of
  // having quit or crashed.
  EXPECT_FALSE(p.waitForFinished(3000)) << p.readAllStandardError().toStdString();
  p.terminate();
  // Asks politely first and kills only after ten seconds. The last wait lets the process end
  // before the QProcess object is destroyed.
  if (!p.waitForFinished(10000)) p.kill();
  p.waitForFinished(5000);
  EXPECT_FALSE(std::filesystem::exists(nowhere / "Kovandor"));
}
