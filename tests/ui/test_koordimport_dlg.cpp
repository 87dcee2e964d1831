#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <array>
#include <cmath>
#include <fstream>

#include "common/angutils.h"
#include "common/datetime.h"
#include "core/filedialog.h"
#include "core/kvkjfile.h"
#include "core/mainwindowhooks.h"
#include "core/workspace.h"
#include "exchange/koordimport.h"
#include "kvvetulet/kvvetulet.h"
#include "mainwin_fixture.h"
#include "ui/tfrmkoordexport.h"
#include "ui/tfrmkoordimport.h"
#include "ui/tfrmkoordimporttxt.h"
#include "ui/tfrmkoordjk3.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// An open workspace "A" (projection EOV) whose list file the import saves; the point-store
// policy is "keep the new one" without asking.
class KoordImportDlg : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    MakeWorkspace("A");
    ASSERT_TRUE(OpenWorkspace("A"));
    Options.PointStoreAsk = false;
    Options.PointStore = 1;
    Options.PointStoreZ = 1;
  }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = root_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path WriteText(const std::string& name, const std::string& utf8) const {
    return Write(name, Utf8ToCp1250(utf8));
  }
  // The file dialog answers with file and keeps the request it was asked.
  void AnswerFile(const fs::path& file) {
    ui.dialogHandlers[kDlgFileOpen] = [this, file](const std::any& r) {
      asked = std::any_cast<const FileDialogRequest&>(r);
      return std::any(FileDialogAnswer{true, file.string()});
    };
  }
  const TKoord* Get(const std::string& psz, int vet = 0) const {
    const int i = KoordList.IndexOfPoint(psz, vet);
    return i < 0 ? nullptr : &KoordList[i];
  }
  TKoordList Saved() const {
    TKoordList l;
    EXPECT_EQ(LoadKoordListFrom(KoordListFileName(), l), KvkjLoad::Loaded);
    return l;
  }
  std::vector<std::string> Infos() const { return ui.Texts(MsgKind::Info); }
  std::vector<std::string> Errors() const { return ui.Texts(MsgKind::Error); }

  FileDialogRequest asked;
};

TKoords TenPoints() {
  TKoords src;
  for (int i = 0; i < 10; ++i) {
    TKoord p;
    p.Psz = "P" + std::to_string(i);
    p.Y = 650000 + i;
    p.X = 250000 + i;
    p.Z = 100 + i;
    p.Apt = i % 2;
    p.Forras = 3;
    p.Datum = EncodeDate(2020, 1, 2);
    src.push_back(p);
  }
  return src;
}

TEST_F(KoordImportDlg, ControlsAndTheAngleFormatBox) {
  Munkater.Vetulet = 3;
  TfrmKoordImport d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Koordináta betöltés"));
  ASSERT_EQ(d.cmbFormat->count(), 14);
  EXPECT_EQ(d.cmbFormat->itemText(0), QStringLiteral("Kovandor"));
  EXPECT_EQ(d.cmbFormat->itemText(9), QStringLiteral("Geodimeter (ARE vagy JOB)"));
  EXPECT_EQ(d.cmbFormat->itemText(13), QStringLiteral("Egyéb szövegfájl (pl.: CSV)"));
  EXPECT_EQ(d.cmbFormat->currentIndex(), 0);
  EXPECT_EQ(d.cmbVet->currentText(), QStringLiteral("HÉR"));  // the workspace's projection
  EXPECT_EQ(d.cmbSrc->count(), 20);
  EXPECT_TRUE(d.rbAlappont->isChecked());
  EXPECT_EQ(d.dtpDate->date(), QDate::currentDate());
  EXPECT_TRUE(d.btnBetolt->isDefault());
  // DEG/DMS only for W84 with the two layouts that may hold latitude and longitude.
  struct Case { int format, vet; bool shown; };
  const Case cases[] = {{2, 6, true}, {4, 6, true}, {2, 0, false}, {1, 6, false}, {5, 6, false}, {13, 6, false}};
  for (const Case& c : cases) {
    d.cmbFormat->setCurrentIndex(c.format);
    d.cmbVet->setCurrentIndex(c.vet);
    EXPECT_EQ(!d.gbAngleFormat->isHidden(), c.shown) << c.format << " " << c.vet;
  }
}

// In both dialogs each of the ten filter edits, found by its name, feeds its own end of its own
// range. Typed in, the coordinate edits take a comma as the decimal point and refuse letters;
// the number and code edits keep what is typed. Projection, source and kind are no conditions
// of an import (the export's come from its own controls).
TEST_F(KoordImportDlg, FilterEditsOfBothDialogsFeedTheirOwnRanges) {
  const char* const keys[10] = {"P,1", "P,2", "1,5", "2,5a", "3,5", "4,5", "-5,5", "6,5", "k,1", "k,2"};
  auto type = [&](QWidget& d, const std::array<const char*, 10>& names) {
    d.show();
    for (int i = 0; i < 10; ++i) {
      auto* e = d.findChild<QLineEdit*>(QString::fromLatin1(names[i]));
      ASSERT_NE(e, nullptr) << names[i];
      QTest::keyClicks(e, QString::fromLatin1(keys[i]));
    }
  };
  auto expectRanges = [](const TKoordFelt& f) {
    EXPECT_EQ(f.PszMin, "P,1");
    EXPECT_EQ(f.PszMax, "P,2");
    EXPECT_EQ(f.YMin, 1.5);
    EXPECT_EQ(f.YMax, 2.5);
    EXPECT_EQ(f.XMin, 3.5);
    EXPECT_EQ(f.XMax, 4.5);
    EXPECT_EQ(f.ZMin, -5.5);
    EXPECT_EQ(f.ZMax, 6.5);
    EXPECT_EQ(f.JelMin, "k,1");
    EXPECT_EQ(f.JelMax, "k,2");
  };
  TfrmKoordImport imp;
  type(imp, {"edtPszMin", "edtPszMax", "edtYMin", "edtYMax", "edtXMin", "edtXMax", "edtZMin", "edtZMax", "edtJelMin",
             "edtJelMax"});
  imp.FillFilter();
  expectRanges(imp.Filter);
  EXPECT_EQ(imp.Filter.Vetulet, -1);
  EXPECT_EQ(imp.Filter.Forras, -1);
  EXPECT_EQ(imp.Filter.Apt, -1);
  TfrmKoordExport exp;
  type(exp, {"edtPszMin", "edtPszMax", "edtYmin", "edtYMax", "edtXMin", "edtXMax", "edtZMin", "edtZMax", "edtKodMin",
             "edtKodMax"});
  expectRanges(exp.ReadFilter());
}

// The menu item opens the dialog; a native file of ten points is added, then merged, the list
// saved, the summary shown and the list window's command run after each import that added.
TEST_F(KoordImportDlg, MenuItemNativeFileTwiceAndTheListWindow) {
  TfrmKovandor win;
  QAction* item = win.Item("mnuKoordImport");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("&Betölés fájlból..."));
  EXPECT_TRUE(item->isEnabled());
  int listOpened = 0;
  win.SetCommand("mnuKoordSzerk", [&] { listOpened++; });

  const fs::path f = Write("tiz.kvkj", EncodeKvkj(TenPoints()));
  AnswerFile(f);
  for (int round = 0; round < 2; ++round) {
    bool accepted = false;
    auto watch1 = kvtest::WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<TfrmKoordImport*>(w);
      ASSERT_NE(d, nullptr);
      QTest::mouseClick(d->btnBetolt, Qt::LeftButton);
      accepted = d->result() == QDialog::Accepted;
    });
    item->trigger();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(KoordList.Count(), 10);  // the second round merges
    EXPECT_EQ(listOpened, round + 1);
  }
  EXPECT_EQ(asked.title, "Koordináta állomány megnyitás");
  EXPECT_EQ(asked.filter, "Kovandor koordináta állomány (*.kvkj)|*.kvkj");
  EXPECT_EQ(asked.folder, Options.WorkspaceDir);
  EXPECT_EQ(Infos(), (std::vector<std::string>(2, "10 db koordinátából beolvasva: 10")));
  EXPECT_EQ(ui.shown.back().caption, "Koordináta import");
  // The file's own kind, source and date, not the dialog's.
  ASSERT_NE(Get("P0"), nullptr);
  EXPECT_EQ(Get("P0")->Apt, 0);
  EXPECT_EQ(Get("P0")->Forras, 3);
  EXPECT_EQ(Get("P0")->Datum, EncodeDate(2020, 1, 2));
  EXPECT_EQ(Saved().Count(), 10);
}

// Without the main window the list window opens directly, on the list as the import left it.
// ... and then has the plan view show every point (the main window's hook).
TEST_F(KoordImportDlg, ExecuteOpensTheListWindowOnTheResult) {
  struct Hooks : IMainWindowHooks {
    int showAll = 0;
    void WorkspaceOpened() override {}
    void WorkspaceClosed() override {}
    void SaveAll() override {}
    void RedrawPlanView() override {}
    void ShowAllInPlanView() override { ++showAll; }
  } hooks;
  IMainWindowHooks* before = MainWindowHooks();
  SetMainWindowHooks(&hooks);
  AnswerFile(Write("tiz.kvkj", EncodeKvkj(TenPoints())));
  QString listTitle;
  int listRows = -1;
  auto watch2 = kvtest::WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmKoordImport*>(w);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->btnBetolt, Qt::LeftButton);
  });
  // The list opens once the import dialog has closed.
  auto watch3 = kvtest::WhenModal<TfrmKoordJk3>([&](TfrmKoordJk3* jk) {
    listTitle = jk->windowTitle();
    listRows = static_cast<int>(jk->Points.size());
    jk->close();
  });
  TfrmKoordImport::Execute(nullptr);
  EXPECT_TRUE(listTitle.startsWith(QStringLiteral("Koordináta jegyzék"))) << listTitle.toStdString();
  EXPECT_EQ(listRows, 10);
  EXPECT_EQ(KoordList.Count(), 10);  // the list window's Cancel keeps what the import stored
  EXPECT_EQ(hooks.showAll, 1);
  SetMainWindowHooks(before);
}

TEST_F(KoordImportDlg, DamagedNativeFileStoresNothing) {
  std::string good = EncodeKvkj(TenPoints());
  const fs::path cases[] = {Write("nemzlib.kvkj", "ez nem koordináta jegyzék"),
                            Write("csonka.kvkj", good.substr(0, good.size() / 2))};
  for (const fs::path& f : cases) {
    SCOPED_TRACE(f.filename().string());
    ui.shown.clear();
    TfrmKoordImport d;
    AnswerFile(f);
    d.btnBetoltClick();
    EXPECT_EQ(KoordList.Count(), 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Érvénytelen formátumú állomány (" + f.filename().string()), std::string::npos);
    EXPECT_NE(Errors()[0].find("\nVálassza ki a fájl formátumát a listában."), std::string::npos);
    EXPECT_TRUE(Infos().empty());                    // no summary
    EXPECT_FALSE(fs::exists(KoordListFileName()));   // nothing saved
    EXPECT_NE(d.result(), QDialog::Accepted);        // the dialog stays for another try
  }
}

// A text layout: the conditions, the kind, projection, source and date of the dialog, and the
// lines it could not use listed in the summary by file and line.
TEST_F(KoordImportDlg, TextLayoutStampsFiltersAndListsSkippedLines) {
  const fs::path f = WriteText("pontok.txt",
                               "1 650000.50 250000.25 101.5\n"
                               "2 650001 250001\n"          // no Z
                               "3 650002 nincs 102\n"       // not a number
                               "4 710000 250003 103\n"      // outside the Y condition
                               "5,650004,250004,104\n");
  TfrmKoordImport d;
  d.cmbFormat->setCurrentIndex(2);  // Psz Y X Z
  d.cmbVet->setCurrentIndex(1);
  d.cmbSrc->setCurrentIndex(4);
  d.rbReszletpont->setChecked(true);
  d.dtpDate->setDate(QDate(2024, 5, 6));
  d.edtYMin->setText("600000");
  d.edtYMax->setText("700000");
  AnswerFile(f);
  QTest::mouseClick(d.btnBetolt, Qt::LeftButton);

  EXPECT_EQ(asked.filter, "Koordináta jegyzékek (*.dat; *.txt)|*.dat;*.txt|Minden fájl (*.*)|*.*");
  EXPECT_EQ(KoordList.Count(), 2);
  for (const char* psz : {"1", "5"}) {
    const TKoord* p = Get(psz, 1);
    ASSERT_NE(p, nullptr) << psz;
    EXPECT_EQ(p->Apt, 0);
    EXPECT_EQ(p->Forras, 4);
    EXPECT_EQ(p->Datum, EncodeDate(2024, 5, 6));
  }
  EXPECT_DOUBLE_EQ(Get("1", 1)->Y, 650000.5);
  EXPECT_DOUBLE_EQ(Get("1", 1)->Z, 101.5);
  ASSERT_EQ(Infos().size(), 1u);
  const std::string s = Infos()[0];
  EXPECT_EQ(s.rfind("5 db koordinátából beolvasva: 2", 0), 0u) << s;
  EXPECT_NE(s.find("pontok.txt, 2. sor: hiányzó mező"), std::string::npos) << s;
  EXPECT_NE(s.find("pontok.txt, 3. sor: nem szám: \"nincs\""), std::string::npos) << s;
  EXPECT_EQ(s.find("4. sor"), std::string::npos) << s;  // filtered out, not skipped
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Saved().Count(), 2);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The geocentric position on the WGS84 ellipsoid, worked out here apart from the program's own
// conversion.
void Geocentric(double latDeg, double lonDeg, double h, double& x, double& y, double& z) {
  const double a = 6378137.0, e2 = 0.00669437999014;
  const double lat = latDeg * M_PI / 180, lon = lonDeg * M_PI / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  x = (n + h) * std::cos(lat) * std::cos(lon);
  y = (n + h) * std::cos(lat) * std::sin(lon);
  z = (n * (1 - e2) + h) * std::sin(lat);
}

// Layout 4 with W84 and DMS: latitude and longitude in either angle form become geocentric X, Y, Z.
TEST_F(KoordImportDlg, Wgs84DmsLinesBecomeGeocentric) {
  const fs::path f = WriteText("w84.txt",
                               "W1 47°30'15.25\" 19°1'30\" 150.0 KÖ\n"
                               "W2 47.301525 19.013 150.0 FA\n");
  TfrmKoordImport d;
  d.cmbFormat->setCurrentIndex(4);
  d.cmbVet->setCurrentIndex(kVetW84);
  d.rbDms->setChecked(true);
  AnswerFile(f);
  d.btnBetoltClick();
  double x, y, z;
  Geocentric(47 + 30 / 60.0 + 15.25 / 3600, 19 + 1 / 60.0 + 30 / 3600.0, 150, x, y, z);
  for (const char* psz : {"W1", "W2"}) {
    SCOPED_TRACE(psz);
    const TKoord* p = Get(psz, kVetW84);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->X, x, 0.01);
    EXPECT_NEAR(p->Y, y, 0.01);
    EXPECT_NEAR(p->Z, z, 0.01);
  }
  EXPECT_EQ(Get("W1", kVetW84)->Jel, "KÖ");
}

// Format 13 through the delimited-text dialog, driven as the user drives it.
class KoordImportTxtDlg : public KoordImportDlg {
 protected:
  // Runs the import of file in format 13 and lets act set up the text dialog.
  void Run(const fs::path& file, std::function<void(TfrmKoordImportTxt&)> act, int vet = 0) {
    TfrmKoordImport d;
    d.cmbFormat->setCurrentIndex(13);
    d.cmbVet->setCurrentIndex(vet);
    auto watch4 = kvtest::WhenModal([act](QWidget* w) {
      auto* t = qobject_cast<TfrmKoordImportTxt*>(w);
      ASSERT_NE(t, nullptr);
      act(*t);
    });
    AnswerFile(file);
    d.btnBetoltClick();
    accepted = d.result() == QDialog::Accepted;
  }
  static void Choose(QComboBox* c, int index) {
    c->setCurrentIndex(index);
    emit c->activated(index);
  }
  static QStringList Items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  }
  bool accepted = false;
};

TEST_F(KoordImportTxtDlg, PszYXKodWithFourFields) {
  const fs::path f = WriteText("yxkod.txt", "1 650000.5 250000.25 KÖ\n2 650001 250001 FA\n3 650002 250002\n");
  Run(f, [](TfrmKoordImportTxt& t) {
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Koordináta betöltés szövegfájlból: yxkod.txt"));
    // First fill: number, Y, X, then field 4 as Z and the default for the code.
    EXPECT_EQ(t.cmbPsz->currentText(), "1");
    EXPECT_EQ(t.cmbZ->currentText(), QStringLiteral("KÖ"));
    EXPECT_EQ(t.cmbJel->currentText(), QStringLiteral("---Alapérték---"));
    EXPECT_EQ(t.grdPreview->model()->rowCount(), 3);
    EXPECT_EQ(t.grdPreview->model()->index(0, 3).data().toString(), QStringLiteral("KÖ"));
    Choose(t.cmbZ, 4);    // ---Alapérték---
    Choose(t.cmbJel, 3);  // field 4
    t.edtZAlap->setText("12.5");
    EXPECT_EQ(t.Layout().ColJel, 4);
    EXPECT_EQ(t.Layout().ColZ, 0);
    QTest::mouseClick(t.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(accepted);
  ASSERT_EQ(KoordList.Count(), 3);
  EXPECT_EQ(Get("1")->Jel, "KÖ");
  EXPECT_DOUBLE_EQ(Get("1")->Y, 650000.5);
  EXPECT_DOUBLE_EQ(Get("1")->X, 250000.25);
  EXPECT_DOUBLE_EQ(Get("1")->Z, 12.5);
  EXPECT_EQ(Get("2")->Jel, "FA");
  EXPECT_EQ(Get("3")->Jel, "");  // a line without the code field takes the default
  EXPECT_EQ(Infos(), std::vector<std::string>{"3 db koordinátából beolvasva: 3"});
}

TEST_F(KoordImportTxtDlg, PszKodYXAndTheDefaultCodeInUpperCase) {
  const fs::path f = WriteText("kodyx.txt", "1 KÖ 650000.5 250000.25\n2 FA 650001 250001\n");
  Run(f, [](TfrmKoordImportTxt& t) {
    Choose(t.cmbY, 2);
    Choose(t.cmbX, 3);
    Choose(t.cmbZ, 4);    // default
    Choose(t.cmbJel, 4);  // default
    QTest::keyClicks(t.edtJelAlap, "c");
    QTest::sendKeyEvent(QTest::Click, t.edtJelAlap, Qt::Key_unknown, QStringLiteral("ö"), Qt::NoModifier);
    QTest::keyClicks(t.edtJelAlap, "vek");
    EXPECT_EQ(t.edtJelAlap->text(), QStringLiteral("CÖVEK"));
    QTest::mouseClick(t.btnOK, Qt::LeftButton);
  });
  ASSERT_EQ(KoordList.Count(), 2);
  EXPECT_DOUBLE_EQ(Get("1")->Y, 650000.5);
  EXPECT_DOUBLE_EQ(Get("1")->X, 250000.25);
  EXPECT_EQ(Get("1")->Jel, "CÖVEK");
  EXPECT_DOUBLE_EQ(Get("2")->Z, 0.0);
}

TEST_F(KoordImportTxtDlg, SemicolonCsvWithAHeaderLine) {
  const fs::path f = WriteText("pontok.csv",
                               "Psz;Y;X;Z;Kod\n"
                               "1;650000.5;250000.25;101.5;KÖ\n"
                               "2;650001;250001;;\n"
                               "3;650002;hiba;100;FA\n");
  Run(f, [](TfrmKoordImportTxt& t) {
    t.cmbSeparator->setCurrentIndex(2);  // Pontosvessző
    EXPECT_EQ(t.edtSeparator->text(), ";");
    EXPECT_TRUE(t.edtSeparator->isReadOnly());
    EXPECT_EQ(t.cmbPsz->currentText(), "Psz");  // the header is still data
    t.spnHeader->setValue(1);
    t.chkHeader->setChecked(true);
    EXPECT_EQ(Items(t.cmbY), (QStringList{"1", "650000.5", "250000.25", "101.5", QStringLiteral("KÖ")}));
    EXPECT_EQ(t.cmbZ->currentText(), "101.5");
    EXPECT_EQ(t.cmbJel->currentText(), QStringLiteral("KÖ"));
    QTest::mouseClick(t.btnOK, Qt::LeftButton);
  });
  ASSERT_EQ(KoordList.Count(), 2);
  EXPECT_DOUBLE_EQ(Get("1")->Z, 101.5);
  EXPECT_EQ(Get("1")->Jel, "KÖ");
  EXPECT_DOUBLE_EQ(Get("2")->X, 250001);
  EXPECT_EQ(Get("Psz"), nullptr);
  ASSERT_EQ(Infos().size(), 1u);
  EXPECT_EQ(Infos()[0].rfind("3 db koordinátából beolvasva: 2", 0), 0u) << Infos()[0];
  EXPECT_NE(Infos()[0].find("pontok.csv, 4. sor: nem szám: \"hiba\""), std::string::npos) << Infos()[0];
}

TEST_F(KoordImportTxtDlg, Wgs84LatitudeLongitudeBecomeGeocentric) {
  const fs::path f = WriteText("w.txt", "G1 47.5 19.0 150\nG2 4081000.0 1405000.0 4700000.0\n");
  Run(f, [](TfrmKoordImportTxt& t) { QTest::mouseClick(t.btnOK, Qt::LeftButton); }, kVetW84);
  ASSERT_EQ(KoordList.Count(), 2);
  const TKoord* g = Get("G1", kVetW84);
  ASSERT_NE(g, nullptr);
  double x, y, z;
  Geocentric(47.5, 19.0, 150, x, y, z);
  EXPECT_NEAR(g->X, x, 0.01);
  EXPECT_NEAR(g->Y, y, 0.01);
  EXPECT_NEAR(g->Z, z, 0.01);
  // Already geocentric: stored as it stands.
  EXPECT_DOUBLE_EQ(Get("G2", kVetW84)->Y, 4081000.0);
  EXPECT_DOUBLE_EQ(Get("G2", kVetW84)->X, 1405000.0);
}

TEST_F(KoordImportTxtDlg, TooFewFieldsKeepsTheDialogAndCancelSumsUpZero) {
  const fs::path f = WriteText("ket.txt", "1 650000 250000\n2 650001 250001\n");
  Run(f, [this](TfrmKoordImportTxt& t) {
    t.spnHeader->setValue(5);
    t.chkHeader->setChecked(true);  // past the last line: the lists stay empty
    EXPECT_EQ(t.cmbPsz->count(), 0);
    QTest::mouseClick(t.btnOK, Qt::LeftButton);
    EXPECT_TRUE(t.isVisible());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Túl kevés adat! Legalább Psz Y X mezők kell, hogy "
                                                 "szerepeljenek a betöltendő állományban"});
    // Back to no header: the first columns come back.
    t.chkHeader->setChecked(false);
    EXPECT_EQ(t.cmbX->currentText(), "250000");
    t.edtZAlap->setText("magas");
    QTest::mouseClick(t.btnOK, Qt::LeftButton);
    EXPECT_TRUE(t.isVisible());
    EXPECT_EQ(Errors().size(), 2u);
    QTest::mouseClick(t.btnMegsem, Qt::LeftButton);
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(KoordList.Count(), 0);
  EXPECT_EQ(Infos(), std::vector<std::string>{"0 db koordinátából beolvasva: 0"});
}

}  // namespace
