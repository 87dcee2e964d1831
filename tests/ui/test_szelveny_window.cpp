#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cad/cadview.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmszelveny.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

std::string Bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct SzWin {
  ScriptedUiPort port;
  UiPortScope scope{port};
  TKoordList koord;
  TOptions opt;
  fs::path dir = fs::temp_directory_path() / ("kv_ui_szelv_" + std::to_string(::getpid()));
  std::unique_ptr<TfrmGrafika> grafika;
  std::unique_ptr<TfrmSzelveny> w;
  int beeps = 0;
  SzWin(bool withPlan = false) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    opt.WorkspaceDir = dir.string() + "/";
    opt.Maxtiz = 2;
    auto pt = [&](const std::string& p, double y, double x) {
      TKoord k;
      k.Psz = p;
      k.Y = y;
      k.X = x;
      koord.Append(k);
    };
    pt("A", 648500, 248500), pt("B", 651000, 248500), pt("C", 648500, 251000), pt("K", 650000, 250000);
    SaveAreaTo(dir / "m.kvdr", "HAR", {"A", "B", "C"});
    SaveAreaTo(dir / "m.kvdr", "SEHOL", {"X1", "X2", "X3"});
    if (withPlan) grafika = std::make_unique<TfrmGrafika>();
    w = std::make_unique<TfrmSzelveny>(koord, opt, 0, dir / "m.kvdr", dir / "m.kvsc", grafika.get());
    w->beep = [this] { ++beeps; };
  }
  ~SzWin() {
    w.reset();
    grafika.reset();
    fs::remove_all(dir);
  }
};

TEST(SheetWindow, FirstThreePages) {
  SzWin s;
  EXPECT_EQ(s.w->Pages->currentIndex(), 3);  // the grid page first
  EXPECT_EQ(s.w->cbM->currentIndex(), 4);
  s.w->cbM->setCurrentIndex(3);
  s.w->cmbPont->setCurrentIndex(3);  // K
  EXPECT_EQ(s.w->eY->text(), "650000.00");
  EXPECT_EQ(s.w->eS->text(), "65-213");
  s.w->eY->setText("383999");
  s.w->btnCalcSzelvClick();
  s.w->eY->setText("abc");  // reads 0
  s.w->btnCalcSzelvClick();
  s.w->eY->setText("900000");
  s.w->eX->setText("40000");  // a refused cell
  s.w->btnCalcSzelvClick();
  EXPECT_EQ(s.port.Texts(MsgKind::Error), std::vector<std::string>(3, "Nem EOV koordináta"));
  EXPECT_EQ(s.beeps, 3);
  EXPECT_EQ(s.w->eS->text(), "65-213");

  s.w->edS->setText("65-213");
  s.w->btnCalcCoordsClick();
  EXPECT_EQ(s.w->eBAY->text(), "648000");
  EXPECT_EQ(s.w->eJFX->text(), "252000");
  s.w->edS->setText("6A-1");
  s.w->btnCalcCoordsClick();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Érvénytelen szelvényszám [1]");

  s.w->edtCBase->setText("65-213");
  s.w->btnCalcConnectedClick();
  EXPECT_EQ(s.w->lblCNorth->text(), "65-211");
  EXPECT_EQ(s.w->lblCSouthWest->text(), "65-142");
  // A click on a neighbour moves there.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(s.w->lblCNorth, &release);
  EXPECT_EQ(s.w->edtCBase->text(), "65-211");
  EXPECT_EQ(s.w->lblCSouth->text(), "65-213");
  s.w->edtCBase->setText("65-5");
  s.w->btnCalcConnectedClick();
  EXPECT_EQ(s.w->lblCNorth->text(), "");  // emptied after an invalid number
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Érvénytelen szelvényszám [2]");
}

TEST(SheetWindow, GridFromAnAreaShapeIntoBothFilesAndThePlanView) {
  SzWin s(true);
  s.w->chooseShape = [](std::string& n) {
    n = "SEHOL";
    return true;
  };
  s.w->btnOpenTerClick();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "???");  // no point found: nothing changes, and it says so
  EXPECT_EQ(s.w->edtKj->text(), "");
  const std::vector<std::string> noPointFound{"Az alakzat egyik pontja sincs a koordinátajegyzékben: SEHOL"};
  EXPECT_EQ(s.port.Texts(MsgKind::Error), noPointFound);
  s.w->chooseShape = [](std::string& n) {
    n = "HAR";
    return true;
  };
  s.w->btnOpenTerClick();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "3");
  EXPECT_EQ(s.w->edtOrk->text().toStdString(), (s.dir / "HAR.ork").string());
  s.w->cmbOrkMA->setCurrentIndex(3);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Info), std::vector<std::string>{"3 őrkereszt kész"});
  const std::string data = std::string(KV_TEST_DATA) + "/adjust/";
  EXPECT_EQ(Bytes(s.dir / "HAR.ork"), Bytes(data + "triangle.ork"));
  EXPECT_EQ(Bytes(s.dir / "m.kvsc"), Bytes(data + "triangle.kvsc"));
  int onSheetLayer = 0;
  for (const auto& o : s.grafika->CAD.Objects()) onSheetLayer += !o.Deleted && o.Layer == 7;
  EXPECT_EQ(onSheetLayer, 3);

  // A second run with the sheets: the kvsc grows, the ork holds this run alone.
  s.w->cbSzh->setChecked(true);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Info).back(), "1 szelvény kész");
  const std::string kvsc = Bytes(s.dir / "m.kvsc");
  EXPECT_EQ(kvsc.rfind(Bytes(data + "triangle.kvsc"), 0), 0u);
  EXPECT_NE(kvsc.find("T 65-213 653100.000 248060.000 7.000 7\r\n"), std::string::npos);
  const std::string ork = Bytes(s.dir / "HAR.ork");
  EXPECT_NE(ork.find("40    1   653100.00   248060.00"), std::string::npos);
  EXPECT_EQ(std::count(ork.begin(), ork.end(), '\n'), 1 + 1 + 4 + 35);

  if (const char* out = std::getenv("KV_SHOT_DIR")) {
    s.grafika->resize(800, 600);
    s.grafika->show();
    s.grafika->actZoomAll->trigger();
    QApplication::processEvents();
    s.grafika->grab().save(QString(out) + "/szelveny_plan.png");
    s.w->show();
    QApplication::processEvents();
    s.w->grab().save(QString(out) + "/szelveny.png");
  }

  // Delete: the sheet layer leaves the plan view and the file goes.
  s.w->btnDelKVscClick();
  onSheetLayer = 0;
  for (const auto& o : s.grafika->CAD.Objects()) onSheetLayer += !o.Deleted && o.Layer == 7;
  EXPECT_EQ(onSheetLayer, 0);
  EXPECT_FALSE(fs::exists(s.dir / "m.kvsc"));
  s.w->btnDelKVscClick();  // nothing left: only a repaint
  EXPECT_EQ(s.port.Texts(MsgKind::Error), noPointFound);  // no error of its own since
}

TEST(SheetWindow, DatFileRefusalsAndTheGridCommands) {
  SzWin s;
  {
    std::ofstream f(s.dir / "p.dat", std::ios::binary);
    f << "Psz Y X\r\n1 860000 345000\r\n2 862000 355000\r\n3 870000 350000\r\n";
  }
  s.port.dialogAnswers.push_back(FileDialogAnswer{true, (s.dir / "p.dat").string(), 1});
  s.w->SpeedButton1->click();
  EXPECT_EQ(s.w->lblOrkStatus->text(), "3");
  EXPECT_EQ(s.w->edtOrk->text().toStdString(), (s.dir / "p.ork").string());
  ASSERT_EQ(s.port.Texts(MsgKind::Warning).size(), 1u);
  EXPECT_EQ(s.port.Texts(MsgKind::Warning)[0].rfind("1 sor", 0), 0u);
  s.w->cbSzh->setChecked(true);
  s.w->cmbOrkMA->setCurrentIndex(2);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "Nem EOV koordináta");
  EXPECT_FALSE(fs::exists(s.dir / "p.ork"));
  EXPECT_FALSE(fs::exists(s.dir / "m.kvsc"));
  s.w->cbOrk->setChecked(false);
  s.w->cbSzh->setChecked(false);
  s.w->cbtOrkCalc->click();
  EXPECT_EQ(s.port.Texts(MsgKind::Error).back(), "valamit be kell kapcsolni...");
  EXPECT_TRUE(s.w->cbtOrkCalc->isEnabled());
}

}  // namespace
