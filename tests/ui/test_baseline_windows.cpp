// The base-line windows (setting-out measures, bearing and distance, orthogonal points) and the
// measurement-line windows under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include "calc/calc_job.h"
#include "core/mvonal.h"
#include "mainwin_fixture.h"
#include "common/inifile.h"
#include "ui/tfrmjkvreclass.h"
#include "ui/tfrmkitmer.h"
#include "ui/tfrmmeresivonal.h"
#include "uitest_util.h"

using namespace kv;
using calctest::Job;

namespace {

// Drives the windows built on a line between two points, and the one that reclassifies measured
// points, by clicking their controls and reading back texts, stores and error messages. The
// base-line tests each make a fresh Line job and hand its env to the window. The measurement-line
// tests work on global stores and the reclassifying test on a record of its own, both in a scratch
// settings folder. Modal dialogs are answered by watchers that have to exist before the call that
// opens the dialog. Steps inside a test build on the earlier ones, so their order matters.
struct Line : Job {
  Line() {
    // K to V is 60 in Y and 80 in X, so the length is 100 and the bearing is atan(60/80), about
    // 36-52-12. P1 is 22*0.6 + 46*0.8 = 50 along the line and 10 to its left; P2 is also 50 along,
    // but 10 to the right.
    Point("K", 1000, 1000);
    Point("V", 1060, 1080);
    Point("P1", 1022, 1046);
    Point("P2", 1038, 1034);
  }
};

TEST(BaseLineWindows, SettingOutKeepsTheBaseLinePointsOut) {
  Line j;
  TfrmKituzesiMeret w(j.env);
  w.show();
  w.btnOK->click();  // the first combo change made no line yet: K -> K
  w.cmbVP->setCurrentIndex(w.cmbVP->findText("V"));
  EXPECT_EQ(w.lblTsz->text(), "100.000");
  // The bearing is packed as degrees, a point, then minutes and seconds: 36.5212 stands for
  // 36-52-12, not for decimal degrees.
  EXPECT_EQ(w.lblDel->text(), "36.5212");
  w.btnAddAll->click();
  ASSERT_EQ(w.lstKit->count(), 2);
  EXPECT_EQ(w.lstKit->item(0)->text(), "P1");
  // Four points less the two moved over leave two here: the ends of the base line are not offered
  // for setting out.
  EXPECT_EQ(w.lstKj->count(), 2);
  w.btnOK->click();
  w.btnOK->click();
  // A second OK with nothing changed adds another block of 14 entries; it does not replace the
  // first.
  EXPECT_EQ(j.log.Count(2), 2 * 14);  // two whole blocks
  w.btnRemAll->click();
  EXPECT_EQ(w.lstKj->count(), 4);
  w.btnOK->click();
  // The two errors come from the first OK, when both ends were K, and from the last, after the
  // list was emptied. The two OK clicks between them added none.
  EXPECT_EQ(j.port.Texts(MsgKind::Error),
            (std::vector<std::string>{kNoBaseLine, "A kitűzendő pontok listája nem tartalmaz pontot"}));
}

TEST(BaseLineWindows, BearingAndDistanceFillsTheBoxes) {
  Line j;
  TfrmCalcIrTav w(j.env);
  w.show();
  EXPECT_EQ(w.cmbKP->itemText(1), "V");  // in the list's order
  w.cmbVP->setCurrentIndex(1);
  w.btnSzamit->click();
  EXPECT_EQ(w.edtIr->text(), "36-52-12");
  EXPECT_EQ(w.edtTav->text(), "100.000");
  // With cbNaplo unticked the result goes only to the boxes; the same click with it ticked writes
  // 8 entries.
  EXPECT_EQ(j.log.Count(0) + j.log.Count(1), 0);
  w.cbNaplo->setChecked(true);
  w.btnSzamit->click();
  EXPECT_EQ(j.log.Count(0), 8);
}

TEST(BaseLineWindows, OrthoPointsNeedTheLineApplied) {
  Line j;
  j.opt.StartPsz = "2001";
  TfrmCalcOrto w(j.env);
  w.show();
  EXPECT_EQ(w.edtPsz->text(), "2001");
  w.cmbVP->setCurrentIndex(w.cmbVP->findText("V"));
  EXPECT_EQ(w.edtTm->text(), "100.000");
  w.edtA->setText("50");
  w.edtB->setText("10");
  w.btnCalc->click();  // not applied yet
  w.btnAlapvonal->click();
  w.btnCalc->click();
  // The number moves on only after a point was really computed. The refused click before
  // "Alkalmaz" left 2001 in place, which is why the point is found under 2001 below.
  EXPECT_EQ(w.edtPsz->text(), "2002");
  EXPECT_EQ(j.opt.StartPsz, "2002");
  const int i = j.koord.IndexOfPoint("2001", 0);
  ASSERT_GE(i, 0);
  // By hand, 50 along and 10 to the left gives Y = 1000 + 50*0.6 - 10*0.8 = 1022. The tolerance of
  // 1e-6 is tighter than the 0.000008 by which the expected value differs from that, so rounding
  // inside the calculation is pinned too.
  EXPECT_NEAR(j.koord[i].Y, 1021.999992, 1e-6);
  w.cmbKP->setCurrentIndex(w.cmbKP->findText("P1"));  // a new line: "Alkalmaz" again
  w.btnCalc->click();
  EXPECT_LT(j.koord.IndexOfPoint("2002", 0), 0);
  w.btnAlapvonal->click();
  w.edtPsz->setText("K5");
  w.btnCalc->click();
  // K5 is stored without an error and stays in the box, while 2001 was counted up to 2002.
  EXPECT_EQ(w.edtPsz->text(), "K5");
  EXPECT_EQ(j.port.Texts(MsgKind::Error), (std::vector<std::string>{kOrthoNotApplied, kOrthoNotApplied}));
}

// Puts three points and the three lines between them into the global stores, in a right-angled
// triangle with legs of 100, so that expected positions can be worked out in the head.
class MvWindows : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    // The base part has to run first: it empties the stores and replaces Options as a whole, so
    // anything set before it would be lost.
    ScratchSettings::SetUp();
    Options.PointStoreAsk = false;
    Options.PontjelLista = {"KŐ", "CÖV"};
    ClearKoordList();
    KoordList.Append(Point("O", 0, 0));
    KoordList.Append(Point("N", 0, 100));
    KoordList.Append(Point("E", 100, 0));
    // The lengths agree with the coordinates: two legs of 100 and a third side of 100*sqrt(2) =
    // 141.421. Only the first line starts with a point, 50 along and 10 off.
    Mvonalak = {{"O", "N", 100, {{"1", "KŐ", 50, 10, 0, 0}}, false},
                {"O", "E", 100, {}, false},
                {"N", "E", 141.421, {}, false}};
  }
  void TearDown() override {
    // ResetStores in the base class does not touch Mvonalak, so without this the lines would leak
    // into later tests.
    Mvonalak.clear();
    ScratchSettings::TearDown();
  }
};

TEST_F(MvWindows, LinesPointsAndTheirCommands) {
  TfrmMeresivonal& w = frmMeresivonal();
  // The store is read at opening: the test's lines are the memory, so show without reloading.
  w.ShowLines();
  ASSERT_EQ(w.lstKVmv->count(), 3);
  EXPECT_EQ(w.lstKVmv->item(0)->text(), "O -> N (100.000)");
  w.lstKVmv->setCurrentRow(0);
  EXPECT_EQ(w.lblTsz->text(), "100.000");
  EXPECT_EQ(w.sgMp->item(0, 0)->text(), "1");
  EXPECT_EQ(w.tbKVmvCalc->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

  w.tbKVmvCalcClick();
  ASSERT_TRUE(Mvonalak[0].Szamitva);
  // O to N runs along the X axis, so an offset of 10 to the left of the line is Y = -10.
  EXPECT_EQ(w.sgMp->item(0, 4)->text(), "-10.000");
  EXPECT_GE(KoordList.IndexOfPoint("1", 0), 0);

  // A changed line hides the positions of its points.
  auto edit = kvtest::WhenModal<TfrmMvAlapvonal>([](TfrmMvAlapvonal* d) {
    EXPECT_EQ(d->cmbVp->currentText(), "N");
    EXPECT_EQ(d->edtVm->text(), "100.000");
    d->edtVm->setText("99.9");
    d->btnOKClick();
  });
  w.tbKVmvEditClick();
  // The new length makes the computed position stale: the flag drops and the cell goes blank until
  // the line is calculated again.
  EXPECT_FALSE(Mvonalak[0].Szamitva);
  EXPECT_DOUBLE_EQ(Mvonalak[0].Hossz, 99.9);
  EXPECT_EQ(w.sgMp->item(0, 4)->text(), "");

  // Points: the start and the end are refused, just off the end is taken; numbers run on.
  Options.StartPsz = "2001";
  std::vector<std::string> codes;
  auto add = kvtest::WhenModal<TfrmMvOrto>([&](TfrmMvOrto* d) {
    for (int i = 0; i < d->cmbJel->count(); ++i) codes.push_back(d->cmbJel->itemText(i).toStdString());
    EXPECT_EQ(d->edtPsz->text(), "2001");
    // The line is 99.9 long since the edit above, so 0/0 is its start and 99.9/0 its end, and both
    // are refused. With an offset of 0.01 the third pair is a point of its own.
    for (auto [a, b] : {std::pair{"0", "0"}, {"99.9", "0"}, {"99.9", "0.01"}}) {
      d->edtA->setText(a);
      d->edtB->setText(b);
      d->btnOKClick();
    }
    // Three clicks moved the number by one only, because the two refused points did not use it up.
    EXPECT_EQ(d->edtPsz->text(), "2002");
    d->edtPsz->setText("K5");
    d->edtA->setText("5");
    d->btnOKClick();
    // After a number with a letter in it has been taken, the next one offered is 1.
    EXPECT_EQ(d->edtPsz->text(), "1");
    d->reject();
  });
  w.tbKVmvOrtoNewClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error), (std::vector<std::string>{"A megadott pont a mérérsi vonal kezdőpontja!",
                                                               "A megadott pont a mérési vonal végpontja!"}));
  // The point the line began with, then 2001 and K5; the refused pairs left nothing behind.
  ASSERT_EQ(Mvonalak[0].Pontok.size(), 3u);
  EXPECT_EQ(Mvonalak[0].Pontok[1].Psz, "2001");
  EXPECT_EQ(codes, (std::vector<std::string>{"KŐ", "CÖV"}));
  auto again = kvtest::WhenModal<TfrmMvOrto>([&](TfrmMvOrto* d) {
    // Opening the dialog a second time must not append the codes to the combo again.
    EXPECT_EQ(d->cmbJel->count(), 2);
    d->reject();
  });
  w.tbKVmvOrtoNewClick();

  // Changing a point shows its own number.
  w.sgMp->setCurrentCell(1, 0);
  auto change = kvtest::WhenModal<TfrmMvOrto>([](TfrmMvOrto* d) {
    EXPECT_EQ(d->edtPsz->text(), "2001");
    EXPECT_EQ(d->edtA->text(), "99.900");
    d->edtB->setText("2");
    d->btnOKClick();
  });
  w.tbKVmvOrtoEditClick();
  EXPECT_DOUBLE_EQ(Mvonalak[0].Pontok[1].B, 2);

  // Deleting lines 2 and 3 of three.
  w.lstKVmv->clearSelection();
  w.lstKVmv->item(1)->setSelected(true);
  w.lstKVmv->item(2)->setSelected(true);
  w.tbKVmvDelClick();
  ASSERT_EQ(Mvonalak.size(), 1u);
  EXPECT_EQ(Mvonalak[0].Veg, "N");
  EXPECT_EQ(w.lstKVmv->count(), 1);
}

}  // namespace

namespace {

// Holds a record of three points whose stored types partly disagree with the number range in the
// settings, so that the dialog's verdict differs visibly from the original.
class ReclassTest : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    // Written after the base SetUp, which creates the settings folder.
    TIniFile ini(settings() / "Kovandor.ini");
    ini.WriteString("RptFelt", "PszMin", "1000");  // numbers 1000..9999 are detail points
    ini.WriteString("RptFelt", "PszMax", "9999");
    ini.WriteInteger("RptFelt", "FeltTip", 1);
    ini.UpdateFile();
    for (auto [psz, apt] : {std::pair{"1", 0}, {"2000", 1}, {"3000", 0}}) {
      // Mp is counted from 1, hence the increment before use; row n of the dialog is therefore
      // Mp[n + 1].
      TJkvMp& m = rec.Mp[++rec.MpCount];
      m.Psz = psz;
      m.Apt = static_cast<uint8_t>(apt);
      m.L = 12.5;
    }
  }
  std::vector<int> Apts() const {
    std::vector<int> out;
    for (int32_t j = 1; j <= rec.MpCount; ++j) out.push_back(rec.Mp[j].Apt);
    return out;
  }
  TJkv rec;
};

TEST_F(ReclassTest, VerdictHandSettingsAndCancel) {
  struct Case {
    const char* what;
    std::function<void(TfrmJkvReclass*)> act;
    bool ok;
    // Apt 1 is a base point and 0 a detail point. By the range, number 1 becomes a base point and
    // 2000 and 3000 detail points, so OK at once turns the stored 0, 1, 0 into 1, 0, 0.
    std::vector<int> apts;
  } cases[] = {
      {"OK at once", [](TfrmJkvReclass* d) { d->btnOKClick(); }, true, {1, 0, 0}},
      {"all original",
       [](TfrmJkvReclass* d) {
         d->actSelectAll->trigger();
         d->TBXItem1->trigger();
         d->btnOKClick();
       },
       true, {0, 1, 0}},
      {"two base points",
       [](TfrmJkvReclass* d) {
         // Rows 1 and 2 are the points 2000 and 3000. The untouched row 0 keeps the verdict, so
         // all three end up as base points.
         d->lvReclass->selectRow(1);
         d->lvReclass->selectionModel()->select(d->model->index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
         d->TBXItem3->trigger();
         EXPECT_EQ(d->model->data(d->model->index(2, 3), Qt::DisplayRole).toString(), "alappont");
         d->btnOKClick();
       },
       true, {1, 1, 1}},
      {"cancel",
       [](TfrmJkvReclass* d) {
         d->actSelectAll->trigger();
         d->TBXItem3->trigger();
         d->btnCancelClick();
       },
       false, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    TJkv before = rec;
    auto watch = kvtest::WhenModal<TfrmJkvReclass>([&](TfrmJkvReclass* d) {
      EXPECT_EQ(d->model->rowCount(), 3);
      // Column 2 shows the stored type, here that of 2000, while column 3 read in the case above
      // shows the new one.
      EXPECT_EQ(d->model->data(d->model->index(1, 2), Qt::DisplayRole).toString(), "alappont");
      c.act(d);
    });
    EXPECT_EQ(TfrmJkvReclass::Execute(rec), c.ok) << c.what;
    EXPECT_EQ(Apts(), c.apts) << c.what;
    // Only the type may change; the measured values of the point stay as they were.
    EXPECT_EQ(rec.Mp[1].L, 12.5);
    // Execute writes its result into rec, so each case has to start again from the saved copy.
    rec = before;
  }
  // A record without points still opens the dialog, with no rows, and OK counts as success.
  TJkv empty;
  auto watch = kvtest::WhenModal<TfrmJkvReclass>([](TfrmJkvReclass* d) {
    EXPECT_EQ(d->model->rowCount(), 0);
    d->btnOKClick();
  });
  EXPECT_TRUE(TfrmJkvReclass::Execute(empty));
  EXPECT_EQ(empty.MpCount, 0);
}

}  // namespace
