// The point entry dialog and its WGS84 window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPointer>

#include <any>
#include <cmath>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "mainwin_fixture.h"
#include "core/pointstore.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmpointstore.h"
#include "uitest_util.h"

using namespace kv;
using kvtest::WhenModal;

namespace {

// WGS84 geocentric coordinates of a geographic position (degrees, metres), written out here so
// the dialog's conversion is checked against the textbook formula rather than against itself.
void Geocentric(double latDeg, double lonDeg, double h, double& x, double& y, double& z) {
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double phi = latDeg * M_PI / 180, lam = lonDeg * M_PI / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  x = (n + h) * std::cos(phi) * std::cos(lam);
  y = (n + h) * std::cos(phi) * std::sin(lam);
  z = (n * (1 - e2) + h) * std::sin(phi);
}

class KoordBevitelTest : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    Options.StartPsz = "2001";
    Options.PszInc = 1;
    Options.Maxtiz = 3;
  }
  // Runs NewPoint with fill acting on the shown dialog; the point when OK was pressed.
  bool NewPoint(TKoord& p, std::function<void(TfrmKoordBevitel*)> fill) {
    TfrmKoordBevitel d;
    auto watch1 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
      fill(s);
      if (s->isVisible()) s->reject();
    });
    return d.NewPoint(p);
  }
};

TEST_F(KoordBevitelTest, NewPointAndTheProposedNextNumber) {
  struct Case {
    const char* name;
    std::string psz, y, x, z, baseY, baseZ, inc;
    double wantY, wantZ;
    std::string wantNext;
  } cases[] = {
      {"2001 proposed and taken", "", "650000.5", "240000.25", "101.3", "", "", "", 650000.5, 101.3, "2002"},
      // With a base offset applied, Y is typed as the last digits only.
      {"base offsets", "2001", "12.5", "1", "", "650000", "100", "", 650012.5, 100, "2002"},
      {"Z empty is 0", "2001", "1", "1", "", "", "", "", 1, 0, "2002"},
      {"increment 10", "2001", "1", "1", "", "", "", "10", 1, 0, "2011"},
      // A number that begins with a letter is stored as typed; the next number stays.
      {"letters", "a12", "1", "1", "", "", "", "", 1, 0, "2001"},
  };
  for (const Case& c : cases) {
    Options.StartPsz = "2001";
    Options.PszInc = 1;
    TKoord p;
    std::string proposed, caption;
    ASSERT_TRUE(NewPoint(p, [&](TfrmKoordBevitel* d) {
      caption = d->windowTitle().toStdString();
      proposed = d->edtPsz->text().toStdString();
      if (!c.baseY.empty() || !c.baseZ.empty() || !c.inc.empty()) {
        if (!c.baseY.empty()) d->edtAlapY->setText(QString::fromStdString(c.baseY));
        if (!c.baseZ.empty()) d->edtAlapZ->setText(QString::fromStdString(c.baseZ));
        if (!c.inc.empty()) d->edtPszNov->setText(QString::fromStdString(c.inc));
        QTest::mouseClick(d->btnAlkalmaz, Qt::LeftButton);
      }
      if (!c.psz.empty()) {
        d->edtPsz->clear();
        QTest::keyClicks(d->edtPsz, QString::fromStdString(c.psz));
      }
      QTest::keyClicks(d->edtY, QString::fromStdString(c.y));
      QTest::keyClicks(d->edtX, QString::fromStdString(c.x));
      QTest::keyClicks(d->edtH, QString::fromStdString(c.z));
      QTest::mouseClick(d->btnOK, Qt::LeftButton);
    })) << c.name;
    EXPECT_EQ(caption, "Új pont bevitele") << c.name;
    EXPECT_EQ(proposed, "2001") << c.name;
    EXPECT_EQ(p.Psz, c.psz.empty() ? "2001" : (c.psz == "a12" ? "A12" : c.psz)) << c.name;
    EXPECT_DOUBLE_EQ(p.Y, c.wantY) << c.name;
    EXPECT_DOUBLE_EQ(p.Z, c.wantZ) << c.name;
    EXPECT_EQ(p.Apt, 1) << c.name;
    EXPECT_EQ(p.Vetulet, 0) << c.name;
    EXPECT_EQ(p.Forras, 0) << c.name;
    EXPECT_EQ(Options.StartPsz, c.wantNext) << c.name;
  }
  EXPECT_EQ(Options.PszInc, 1);
}

TEST_F(KoordBevitelTest, RequiredFieldsKeepTheDialogOpen) {
  TKoord p;
  std::vector<bool> openAfter;
  ASSERT_TRUE(NewPoint(p, [&](TfrmKoordBevitel* d) {
    d->edtPsz->clear();
    d->btnOKClick();
    openAfter.push_back(d->isVisible());
    d->edtPsz->setText("5");
    d->btnOKClick();
    openAfter.push_back(d->isVisible());
    d->edtY->setText("1,5");  // typed as "1.5" through the key filter below
    d->edtY->clear();
    QTest::keyClicks(d->edtY, "1,5x");
    d->btnOKClick();
    openAfter.push_back(d->isVisible());
    d->edtX->setText("2");
    d->btnOKClick();
  }));
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(ui.Texts(MsgKind::Error), (std::vector<std::string>{"Üres Pontszám mező!", "Üres Y koordináta mező!",
                                                                 "Üres X koordináta mező!"}));
  EXPECT_DOUBLE_EQ(p.Y, 1.5);
  EXPECT_DOUBLE_EQ(p.X, 2);
  // Bezár hands nothing back.
  EXPECT_FALSE(NewPoint(p, [](TfrmKoordBevitel* d) { QTest::mouseClick(d->btnBezar, Qt::LeftButton); }));
}

TEST_F(KoordBevitelTest, EditRecordShowsThePointAndKeepsUntouchedValues) {
  TKoord p;
  p.Psz = "K12";
  p.Y = 650000.123456;
  p.X = 240000.987654;
  p.Z = 0;
  p.Apt = 0;
  p.Jel = "CÖVEK";
  p.Vetulet = 3;
  p.Forras = 5;
  p.Datum = EncodeDate(2005, 3, 15) + EncodeTime(10, 20, 30) + 0.3 / 86400;  // a fraction of a second
  p.Mjk = "12";
  p.Szjk = "3";
  p.ErPsz = "OLD";
  Options.Maxtiz = 2;
  const std::string before = Options.StartPsz;
  struct {
    QString caption, y, x, z, jel, mjk;
    int vet, src;
    bool apt, w84;
  } seen;
  TfrmKoordBevitel d;
  auto watch2 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    seen = {s->windowTitle(), s->edtY->text(), s->edtX->text(), s->edtH->text(), s->cmbJel->currentText(),
            s->edtMjk->text(), s->cmbVet->currentIndex(), s->cmbSrc->currentIndex(), s->cbApt->isChecked(),
            s->btnW84->isVisible()};
    s->cmbJel->setEditText("KŐ");
    s->btnOKClick();
  });
  TKoord edited = p;
  ASSERT_TRUE(d.EditRecord(edited));
  EXPECT_EQ(seen.caption, QStringLiteral("Pont módosítás: K12 [HÉR]"));
  EXPECT_EQ(seen.y, "650000.12");
  EXPECT_EQ(seen.x, "240000.99");
  EXPECT_EQ(seen.z, "0.00");
  EXPECT_EQ(seen.jel, QStringLiteral("CÖVEK"));
  EXPECT_EQ(seen.mjk, "12");
  EXPECT_EQ(seen.vet, 3);
  EXPECT_EQ(seen.src, 5);
  EXPECT_FALSE(seen.apt);
  EXPECT_FALSE(seen.w84);
  // Only the code changed; everything else is the stored record to the last bit.
  TKoord want = p;
  want.Jel = "KŐ";
  EXPECT_EQ(edited, want);
  // An edit does not move the proposed next number.
  EXPECT_EQ(Options.StartPsz, before);
  // A coordinate retyped is taken as typed.
  auto watch3 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    s->edtY->setText("650000.5");
    s->btnOKClick();
  });
  TfrmKoordBevitel d2;
  ASSERT_TRUE(d2.EditRecord(edited));
  EXPECT_EQ(edited.Y, 650000.5);
  EXPECT_EQ(edited.X, p.X);
}

TEST_F(KoordBevitelTest, EditPointShowsTheStoredPointAndStoresNothing) {
  TKoord p;
  p.Psz = "101";
  p.Y = 650123.45678;
  p.X = 240321.12345;
  p.Z = 101.5;
  p.Apt = 1;
  KoordList.Assign({p});
  Options.Maxtiz = 1;
  QString caption, y;
  auto watch4 = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    caption = s->windowTitle();
    y = s->edtY->text();
    s->edtY->setText("1");
    s->btnOKClick();
  });
  TfrmKoordBevitel d;
  EXPECT_FALSE(d.EditPoint("101", 0));
  EXPECT_EQ(caption, "Pont módosítás: 101 [EOV]");
  EXPECT_EQ(y, "650123.457");  // three decimals whatever the setting
  EXPECT_EQ(KoordList[0], p);
  // A number that is not in the list: a message instead of an empty form.
  TfrmKoordBevitel d2;
  EXPECT_FALSE(d2.EditPoint("999", 0));
  EXPECT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"Nincs ilyen pontszám!"});
}

TEST_F(KoordBevitelTest, Wgs84PointsAreEnteredAsLatitudeLongitudeAndKeptGeocentric) {
  TfrmKoordBevitel d;
  d.show();
  for (int v = 0; v < 7; ++v) {
    d.cmbVet->setCurrentIndex(v);
    EXPECT_EQ(d.btnW84->isVisible(), v == 6) << v;
  }
  d.hide();

  // 47°30'15.5" N, 19°03'07.25" E, 150 m, typed into the WGS84 window.
  const double lat = 47 + 30 / 60.0 + 15.5 / 3600, lon = 19 + 3 / 60.0 + 7.25 / 3600;
  double gx, gy, gz;
  Geocentric(lat, lon, 150, gx, gy, gz);
  TKoord p;
  ASSERT_TRUE(NewPoint(p, [&](TfrmKoordBevitel* s) {
    s->cmbVet->setCurrentIndex(6);
    auto watch5 = WhenModal<TfrmFiLah>([&](TfrmFiLah* f) {
      EXPECT_EQ(f->windowTitle(), "WGS84 koordiáták: 2001");
      // Empty X, Y, Z: nothing to convert, the angles stay empty.
      EXPECT_EQ(f->edtFiFok->text(), "");
      const std::pair<QLineEdit*, const char*> typed[] = {{f->edtFiFok, "47"},   {f->edtFiPerc, "30"},
                                                          {f->edtFiMp, "15.5"},  {f->edtLaFok, "19"},
                                                          {f->edtLaPerc, "3"},   {f->edtLaMp, "7.25"},
                                                          {f->edtH, "150"}};
      for (const auto& [e, t] : typed) {
        QFocusEvent in(QEvent::FocusIn);  // what the user's click into the field delivers
        QApplication::sendEvent(e, &in);
        e->setText(t);
      }
      f->btnOK->click();
    });
    s->btnW84->click();
    s->btnOKClick();
  }));
  EXPECT_EQ(p.Vetulet, 6);
  // X, Y, Z come back as the window's 3-decimal texts.
  EXPECT_NEAR(p.X, gx, 0.0006);
  EXPECT_NEAR(p.Y, gy, 0.0006);
  EXPECT_NEAR(p.Z, gz, 0.0006);
  EXPECT_GT(p.X, 4000000);  // geocentric, not a projection's easting
}

TEST_F(KoordBevitelTest, Wgs84WindowSplitsAnglesAndConvertsBothWays) {
  // A point in Hungary: latitude near 47°, longitude near 19°.
  double gx, gy, gz;
  Geocentric(47 + 12 / 60.0 + 33.123456 / 3600, 19 + 3 / 60.0 + 7.25 / 3600, 250.5, gx, gy, gz);
  TfrmFiLah f;
  auto watch6 = WhenModal<TfrmFiLah>([&](TfrmFiLah* s) {
    // The window is given X, Y, Z to the millimetre: about 2e-5" in the angles.
    EXPECT_EQ(s->edtFiFok->text(), "47");
    EXPECT_EQ(s->edtFiPerc->text(), "12");
    EXPECT_NEAR(s->edtFiMp->text().toDouble(), 33.123456, 5e-5);
    EXPECT_EQ(s->edtLaFok->text(), "19");
    EXPECT_EQ(s->edtLaPerc->text(), "3");
    EXPECT_NEAR(s->edtLaMp->text().toDouble(), 7.25, 5e-5);
    EXPECT_NEAR(s->edtH->text().toDouble(), 250.5, 0.0015);
    // The angles typed back give about the same X, Y, Z (far below a centimetre).
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(s->edtLaMp, &in);
    EXPECT_EQ(s->Mode, 2);
    s->edtLaMp->setText("7.250000");
    EXPECT_NEAR(s->edtX->text().toDouble(), gx, 0.002);
    EXPECT_NEAR(s->edtY->text().toDouble(), gy, 0.002);
    EXPECT_NEAR(s->edtZ->text().toDouble(), gz, 0.002);
    s->btnBezar->click();
  });
  EXPECT_FALSE(f.Execute("P1", gx, gy, gz));
  // A southern, western position gives three negative parts.
  Geocentric(-(10 + 20 / 60.0 + 30 / 3600.0), -(5 + 6 / 60.0 + 7 / 3600.0), 0, gx, gy, gz);
  TfrmFiLah g;
  auto watch7 = WhenModal<TfrmFiLah>([&](TfrmFiLah* s) {
    EXPECT_EQ(s->edtFiFok->text(), "-10");
    EXPECT_EQ(s->edtFiPerc->text(), "-20");
    EXPECT_NEAR(s->edtFiMp->text().toDouble(), -30, 5e-5);
    EXPECT_EQ(s->edtLaFok->text(), "-5");
    s->btnOK->click();
  });
  EXPECT_TRUE(g.Execute("P2", gx, gy, gz));
}

// Manual entry over a job that holds the proposed number: the first free number is proposed (by
// the increment, through the list's index), and a stored number typed in is named under the field
// with the stored point's coordinates before OK; the point-store setting then decides.
TEST_F(KoordBevitelTest, ManualEntryProposesAFreeNumberAndNamesAStoredOne) {
  Options.PointStoreAsk = false;
  Options.PointStore = 3;
  Options.PointStoreZ = 3;
  TKoord stored = Point("2001", 650100.25, 240200.5);
  stored.Z = 101.125;
  AddOrMergePoint(stored);
  AddOrMergePoint(Point("2002", 1, 1));
  AddOrMergePoint(Point("2004", 1, 1));
  AddOrMergePoint(Point("A12", 1, 1));
  struct Case {
    const char* start;
    int inc;
    const char* want;
  } cases[] = {{"2001", 1, "2003"}, {"2001", 2, "2003"}, {"2002", 2, "2006"}, {"2005", 1, "2005"},
               {"A12", 1, "A12"}};  // a number that is no plain integer is proposed as it stands
  for (const Case& c : cases) {
    Options.StartPsz = c.start;
    Options.PszInc = c.inc;
    std::string proposed;
    bool shownFirst = true;
    TfrmKoordBevitel d;
    d.CheckAgainst(&KoordList);
    auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
      proposed = s->edtPsz->text().toStdString();
      shownFirst = s->lblExists->isVisible();
      s->reject();
    });
    TKoord p;
    d.NewPoint(p);
    EXPECT_EQ(proposed, c.want) << c.start << " +" << c.inc;
    EXPECT_EQ(shownFirst, std::string(c.want) == "A12") << c.start;
  }

  // Typing the stored number: the line under the field names it before OK.
  Options.StartPsz = "2001";
  Options.PszInc = 1;
  std::string line, lineAfterRetype;
  bool visibleInHdr = true, wholeLineShown = false;
  TfrmKoordBevitel d;
  d.CheckAgainst(&KoordList);
  auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    s->edtPsz->clear();
    QTest::keyClicks(s->edtPsz, "2001");
    line = s->lblExists->isVisible() ? s->lblExists->text().toStdString() : "";
    // The wrapped line gets the height of all its rows, not the one or two the page had room for.
    wholeLineShown = s->lblExists->height() >= s->lblExists->heightForWidth(s->lblExists->width()) &&
                     s->lblExists->heightForWidth(s->lblExists->width()) > 2 * s->lblExists->fontMetrics().height();
    s->cmbVet->setCurrentIndex(1);  // HDR holds no 2001
    visibleInHdr = s->lblExists->isVisible();
    s->cmbVet->setCurrentIndex(0);
    QTest::keyClicks(s->edtY, "650100.5");
    QTest::keyClicks(s->edtX, "240200.5");
    lineAfterRetype = s->lblExists->text().toStdString();
    s->btnOKClick();
  });
  TKoord p;
  ASSERT_TRUE(d.NewPoint(p));
  EXPECT_EQ(line, "Ez a pontszám már szerepel a koordinátajegyzékben: Y=650100.250 X=240200.500 Z=101.125. "
                  "OK után az új pont felülírja a tároltat.");
  EXPECT_FALSE(visibleInHdr);
  EXPECT_TRUE(wholeLineShown);
  EXPECT_EQ(lineAfterRetype, line);
  // The caller stores it as the menu item does; the new workspace's setting keeps the new point.
  const int32_t before = KoordCount;
  AddOrMergePoint(p);
  EXPECT_EQ(KoordCount, before);
  TKoord now;
  ASSERT_TRUE(FindPointVet("2001", 0, now));
  EXPECT_DOUBLE_EQ(now.Y, 650100.5);
  EXPECT_DOUBLE_EQ(now.Z, 101.125);  // typed without a height: the stored one stays
  // Asked, averaged, kept: the line says what OK will do.
  const struct {
    bool ask;
    int store;
    const char* word;
  } words[] = {{true, 3, "OK után a program megkérdezi, mit tároljon."},
               {false, 2, "OK után a két pont középértéke kerül tárolásra."},
               {false, 0, "OK után a tárolt pont marad meg."}};
  for (const auto& w : words) {
    Options.PointStoreAsk = w.ask;
    Options.PointStore = w.store;
    TfrmKoordBevitel e;
    e.CheckAgainst(&KoordList);
    e.edtPsz->setText("2002");
    EXPECT_TRUE(e.lblExists->text().endsWith(QString::fromUtf8(w.word))) << e.lblExists->text().toStdString();
  }
}

// Point 14 stored at height 130 typed in again with an empty height: the note under the field
// says what that does, the question shows 130 as the new height and as the mean, and whichever
// height is chosen the stored 130 stays.
TEST_F(KoordBevitelTest, AnEmptyHeightOverAStoredOneKeepsIt) {
  Options.PointStoreAsk = false;
  TKoord stored = Point("14", 650000, 240000);
  stored.Z = 130;
  AddOrMergePoint(stored);
  for (int32_t zp : {1, 2}) {
    SCOPED_TRACE(zp);
    Options.PointStoreAsk = true;
    std::string note;
    TfrmKoordBevitel d;
    d.CheckAgainst(&KoordList);
    auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
      note = s->lblNoHeight->isVisible() ? s->lblNoHeight->text().toStdString() : "";
      s->edtPsz->setText("14");
      s->edtY->setText("650000.5");
      s->edtX->setText("240000.5");
      s->edtH->clear();
      s->btnOKClick();
    });
    TKoord p;
    ASSERT_TRUE(d.NewPoint(p));
    EXPECT_EQ(note, kNoHeightNote);
    EXPECT_EQ(p.Z, 130);
    std::string znew, zmid;
    ui.dialogHandlers[kPointStoreDialog] = [&](const std::any& req) {
      TfrmPointStore q(std::any_cast<TPointStoreRequest>(req));
      znew = q.Znew->text().toStdString();
      zmid = q.Zmid->text().toStdString();
      TPointStoreAnswer a;
      a.Ok = true;
      a.ZPolicy = zp;
      return std::any(a);
    };
    AddOrMergePoint(p);
    EXPECT_EQ(znew, "130.000");
    EXPECT_EQ(zmid, "130.000");
    TKoord now;
    ASSERT_TRUE(FindPointVet("14", 0, now));
    EXPECT_EQ(now.Z, 130);
    EXPECT_EQ(now.Y, 650000.5);
  }
}

// A job whose numbers run on without a gap from the proposed one: the free number after them is
// found by index look-ups, one a step, at once.
TEST_F(KoordBevitelTest, AFreeNumberAfterALongRunOfStoredOnes) {
  constexpr int kRun = 200000;
  for (int i = 0; i < kRun; ++i) AddOrMergePoint(Point(std::to_string(2001 + i), i, i));
  Options.StartPsz = "2001";
  Options.PszInc = 1;
  std::string proposed;
  TfrmKoordBevitel d;
  d.CheckAgainst(&KoordList);
  auto watch = WhenModal<TfrmKoordBevitel>([&](TfrmKoordBevitel* s) {
    proposed = s->edtPsz->text().toStdString();
    s->reject();
  });
  TKoord p;
  d.NewPoint(p);
  EXPECT_EQ(proposed, std::to_string(2001 + kRun));
}

}  // namespace
