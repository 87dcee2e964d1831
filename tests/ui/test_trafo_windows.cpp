/*
 * Drives the affine fit window, the common point picker and the transformation window offscreen,
 * calling their slots directly and reading back their widgets. The fixture opens a scratch
 * workspace, and the tests feed the windows through files written under its root or through the
 * global KoordList. Results are then read from the cells, the scripted message port, the log page,
 * the saved files and the point list. Modal dialogs are answered by a handler armed before the
 * call that opens them, because that call does not return until the dialog closes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>

#include "adjust/trafo.h"
#include "common/smd5.h"
#include "common/zstream.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/workspace.h"
#include "mainwin_fixture.h"
#include "ui/startup.h"
#include "ui/tfrmkozospont.h"
#include "ui/tfrmtranszf.h"
#include "ui/tfrmtrafo.h"
#include "uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class TrafoWindows : public kvtest::ScratchSettings {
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
    fs::create_directories((root_ / name).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller opens the path. Binary mode keeps the CR LF pairs as given, which the MD5 sums
    // taken from the same strings depend on.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    return root_ / name;
  }
  // The path is captured by value because the handler outlives this call. It stays installed, so
  // later saves in the same test get the same answer.
  void AnswerSave(const fs::path& file) {
    ui.dialogHandlers[kDlgFileSave] = [file](const std::any&) { return std::any(FileDialogAnswer{true, file.string(), 1}); };
  }
  // Coordinates go in as y, then x. In these tests vet 0 is EOV and vet 1 is HDR, the same numbers
  // as the combo box indexes.
  static void Add(const std::string& psz, double y, double x, int vet) {
    TKoord p = Point(psz, y, x);
    p.Vetulet = vet;
    KoordList.Append(p);
  }
  // Returns a reference to the live page, so a later call also sees lines logged in between.
  const TNaploLines& Trf() const { return Naplo().Lines(NaploPageIndex(npTrf)); }
  // [Y' X'] = (650000, 200000) + [Y X] M with M = [[0.5 0.25] [-0.125 0.75]].
  static std::string ExactKkj() {
    // The columns are name, source Y, X, then target Y, X. Point 1: 650000 + 1000 · 0.5 - 2000 ·
    // 0.125 = 650250 and 200000 + 1000 · 0.25 + 2000 · 0.75 = 201750. All four rows fit exactly,
    // so a fit over them leaves no residuals.
    return "1 1000 2000 650250 201750\r\n"
           "2 3000 2500 651187.5 202625\r\n"
           "3 2000 5000 650375 204250\r\n"
           "4 -1000 3000 649125 202000\r\n";
  }
};

TEST_F(TrafoWindows, FitShowSwitchAndSave) {
  TfrmTrafo w;
  w.cmbVetFrom->setCurrentIndex(1);
  w.LoadKkj(Write("a.kkj", ExactKkj()).string());
  ASSERT_TRUE(w.Fitted());
  ASSERT_EQ(w.sgKp->rowCount(), 4);
  EXPECT_EQ(w.sgKp->item(0, 0)->text(), "Be");
  EXPECT_EQ(w.sgKp->item(3, 5)->text(), "0.000");
  EXPECT_EQ(w.sgPrm->item(0, 0)->text(), "  0.500000");
  EXPECT_EQ(w.sgPrm->item(0, 1)->text(), "  0.250000");
  EXPECT_EQ(w.sgPrm->item(1, 0)->text(), " -0.125000");
  EXPECT_EQ(w.sgPrm->item(3, 2)->text(), "   d(t)");
  EXPECT_TRUE(w.Memo1->toPlainText().contains("r21=. sk1 %. sk2"));

  // Two switched off of four: no fit, and OK refuses to save what is shown.
  w.sgKpDblClick(0);  // the header row does nothing
  EXPECT_TRUE(w.Fitted());
  // The argument counts the header as row 0, so 1 toggles the first point, which is item row 0.
  // Three points still give six equations for the six affine parameters.
  w.sgKpDblClick(1);
  EXPECT_TRUE(w.Fitted());
  EXPECT_EQ(w.sgKp->item(0, 0)->text(), "Ki");
  w.sgKpDblClick(2);
  EXPECT_FALSE(w.Fitted());
  EXPECT_EQ(ui.Texts(MsgKind::Error).size(), 1u);  // two in, collinear: no parameters
  const fs::path out = root_ / "Munkater" / "A" / "hdr.kvtr";
  // A working save answer is installed first, so a missing file below proves that OK refused and
  // not that the dialog was cancelled.
  AnswerSave(out);
  w.btnOKClick();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(ui.Texts(MsgKind::Error).size(), 2u);
  // Point 2 comes back while point 1 stays out. The fit rests on three points from here on, and
  // the log later shows point 1 as "Ki".
  w.sgKpDblClick(2);
  ASSERT_TRUE(w.Fitted());

  // Source and target are now both 1, which OK must reject even though a fit exists.
  w.cmbVetTo->setCurrentIndex(1);
  w.btnOKClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "A forrás és a cél vetületi rendszer megegyezik");
  w.cmbVetTo->setCurrentIndex(0);
  w.btnOKClick();
  ASSERT_TRUE(fs::exists(out));
  TTrafoPrm back;
  ASSERT_TRUE(LoadKvtr(out, back));
  EXPECT_EQ(back.Src, 1);
  EXPECT_EQ(back.Dst, 0);
  EXPECT_NEAR(back.R12[1][1], 0.75, 1e-9);
  // Asserted, not expected, because the fixed indexes below would otherwise read past the end. The
  // count covers the whole page, so anything logged by the refused presses would show here.
  ASSERT_EQ(Trf().size(), 23u);
  EXPECT_EQ(Trf()[2], "Transzformációs paraméterek számítása: HDR <-> EOV");
  EXPECT_EQ(Trf()[7].substr(Trf()[7].size() - 4), "  Ki");
}

TEST_F(TrafoWindows, PairingAppendsAndRefits) {
  const char* pts[][3] = {{"1", "1000", "2000"}, {"2", "3000", "2500"}, {"3", "2000", "5000"}};
  const double tgt[][2] = {{650250, 201750}, {651187.5, 202625}, {650375, 204250}};
  // The same name is stored twice, once as HDR and once as EOV, so the projection tells the two
  // apart.
  for (int i = 0; i < 3; ++i) {
    Add(pts[i][0], std::stod(pts[i][1]), std::stod(pts[i][2]), 1);
    Add(pts[i][0], tgt[i][0], tgt[i][1], 0);
  }
  TfrmTrafo w;
  w.cmbVetFrom->setCurrentIndex(1);
  for (int i = 0; i < 3; ++i) {
    // Armed anew for each pass, with i captured by value. An ASSERT inside the lambda leaves the
    // lambda alone, not the test.
    auto watch = kvtest::WhenModal<TfrmKozospont>([i](TfrmKozospont* d) {
      EXPECT_FALSE(d->cmbSrc->isEnabled());
      EXPECT_EQ(d->cmbSrc->currentText(), "HDR");
      // Still three on the later passes: points already paired stay in both lists.
      ASSERT_EQ(d->lstSrc->count(), 3);
      ASSERT_EQ(d->lstDst->count(), 3);
      d->btnOKClick();  // nothing chosen: stays open
      EXPECT_TRUE(d->isVisible());
      d->lstSrc->setCurrentRow(i);
      d->lstDst->setCurrentRow(i);
      d->btnOKClick();
    });
    w.pmSelectClick();
  }
  // Three pairs are the least that fix six parameters, so the fit must have been redone after the
  // last one.
  ASSERT_EQ(KozosPontCount(), 3);
  EXPECT_EQ(KozosPontList[2].Y2, 650375);
  ASSERT_TRUE(w.Fitted());
  EXPECT_NEAR(w.Prm().R12[1][0], -0.125, 1e-9);
}

TEST_F(TrafoWindows, TransformWithAKvtrSetBothWays) {
  TTrafoPrm p;
  p.Src = 1;
  p.Dst = 0;
  // With unit matrices the set is a plain shift between the origins (1000, 0) and (650000,
  // 200000). Both R12 and R21 are filled in because the test runs the set backwards.
  p.S1[0] = 1000;
  p.S2[0] = 650000;
  p.S2[1] = 200000;
  p.R12[0][0] = p.R12[1][1] = 1;
  p.R21[0][0] = p.R21[1][1] = 1;
  const fs::path f = Write("a.kvtr", ZCompress("QTR1" + EncodeTrafoPrm(p)));
  Add("H1", 1500, 10, 1);
  Add("E1", 650000, 200000, 0);
  Add("E2", 650100, 200000, 0);
  TfrmTranszf w;
  w.show();
  EXPECT_EQ(w.cmbVetFrom->currentIndex(), 0);  // the workspace's projection
  EXPECT_EQ(w.lstKj->count(), 2);
  // With the second argument true both points move although none is selected. The later call
  // passes false and relies on selectAll.
  w.MoveSelected(true, true);
  EXPECT_EQ(w.lstTrf->count(), 2);
  w.LoadPrmFile(f.string(), 1);
  // The set's systems replace the shown ones, and the chosen points go.
  EXPECT_EQ(w.cmbVetFrom->currentIndex(), 1);
  EXPECT_EQ(w.cmbVetTo->currentIndex(), 0);
  EXPECT_EQ(w.lstTrf->count(), 0);
  ASSERT_EQ(w.lstInfo->count(), 1);
  EXPECT_EQ(w.lstInfo->item(0)->text(), "Kovandor paraméterek: a.kvtr  HDR <-> EOV");

  // EOV into HDR runs the set backwards.
  w.cmbVetFrom->setCurrentIndex(0);
  w.cmbVetTo->setCurrentIndex(1);
  w.cmbVetFromChange();
  w.lstKj->selectAll();
  w.MoveSelected(true, false);
  w.btnCalcClick();
  EXPECT_TRUE(ui.Texts(MsgKind::Error).empty());
  TKoord q;
  ASSERT_TRUE(FindPointVet("E2", 1, q));
  // E2 lies 100 east of the target origin: 650100 - 650000 + 1000 = 1100, and 200000 - 200000 + 0
  // = 0.
  EXPECT_NEAR(q.Y, 1100, 1e-9);
  EXPECT_NEAR(q.X, 0, 1e-9);
  EXPECT_EQ(q.Forras, 10);
  EXPECT_EQ(Trf()[2], "Transzformáció: EOV -> HDR");
  // The list file was saved.
  EXPECT_TRUE(fs::exists(root_ / "Munkater" / "A" / "A.kvkj"));
}

TEST_F(TrafoWindows, Dat2m1SetsAndRefusals) {
  TfrmTranszf w;
  w.Dat2m1Folder = root_ / "dat2-m1";
  w.btnDat2m1Click();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs telepítve hivatalos DAT2-M1 paraméterkészlet");

  // Byte 82 hex is é in the DOS code pages, and the chooser must show it as "készlet".
  const std::string b = "B k\x82szlet\r\n\r\nsy = 1 sx = 2\r\n1   1.000000  2.000000\r\n";
  const std::string a = "A set\r\n\r\nsy = 0 sx = 0\r\n1   3.000000  4.000000\r\n";
  Write("dat2-m1/b.all", b);
  Write("dat2-m1/A.all", a);
  // One name carries the asterisk mark and the other does not, and both entries have to be
  // accepted.
  Write("dat2-m1/dat2-m1.md5", Md5DigestToHex(Md5OfString(a)) + " *A.all\r\n" + Md5DigestToHex(Md5OfString(b)) +
                                   " b.all\r\n");
  {
    auto watch = kvtest::WhenModal<TfrmSelectList>([](TfrmSelectList* d) {
      EXPECT_EQ(d->windowTitle(), "Válasszon paraméterkészletet");
      ASSERT_EQ(d->lstSel->count(), 2);
      EXPECT_EQ(d->lstSel->item(0)->text(), "A set");
      EXPECT_EQ(d->lstSel->item(1)->text(), "B készlet");
      d->btnCancel->click();
    });
    w.btnDat2m1Click();
  }
  // Cancelling the chooser must leave no set loaded.
  EXPECT_EQ(w.Set.Kind, pkNone);
  {
    auto watch = kvtest::WhenModal<TfrmSelectList>([](TfrmSelectList* d) {
      d->lstSel->setCurrentRow(1);
      d->btnOK->click();
    });
    w.btnDat2m1Click();
  }
  EXPECT_EQ(w.Set.Kind, pkAll);
  EXPECT_EQ(w.Set.Name, "b.all");
  EXPECT_EQ(w.lstInfo->item(0)->text(), "B készlet");

  // The extra row changes the digest while the MD5 list stays as it was, so the press must end in
  // one message and no chooser.
  Write("dat2-m1/b.all", b + "2   1.000000  2.000000\r\n");
  const size_t before = ui.Texts(MsgKind::Error).size();
  w.btnDat2m1Click();
  ASSERT_EQ(ui.Texts(MsgKind::Error).size(), before + 1);
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "A paraméterkészlet megváltozott, kérem telepítse újra a programot!");

  // A failed load keeps the set in use under its name.
  w.LoadPrmFile(Write("bad.all", "x\r\n\r\nnincs\r\n").string(), 3);
  EXPECT_EQ(w.Set.Name, "b.all");
  w.LoadPrmFile(Write("bad.prm", "1\r\n2\r\n").string(), 2);
  EXPECT_EQ(w.Set.Kind, pkAll);
  w.cmbVetTo->setCurrentIndex(1);
  w.btnCalcClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).back(), "Nincs átszámítandó pont");

  // The maintainer's dump of the information list.
  SetMaintainerMode(true);
  w.lstInfoDblClick();
  // Switched off again at once, since the mode is set outside the window and would carry over into
  // later tests.
  SetMaintainerMode(false);
  EXPECT_TRUE(fs::exists(TfrmTranszf::DiagnosticFile()));
}

}  // namespace
