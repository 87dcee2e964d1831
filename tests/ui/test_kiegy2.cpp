// The network adjustment window and the results window, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "ui/tfrmadjresults.h"
#include "ui/tfrmkiegy2.h"
#include "uitest_util.h"

using namespace kv;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Job {
  TJkv rec;
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  ScriptedUiPort port;
  UiPortScope scope{port};
  std::map<std::string, std::pair<double, double>> truth;

  Job() {
    opt.PointStoreAsk = false;
    opt.DoTszVet = false;
    opt.Maxtiz = 3;
    Known("A", 5000, 1000);
    Known("B", 5400, 1100);
    Known("C", 5350, 700);
    truth["P"] = {5200, 1300};
    for (const char* st : {"A", "B", "C"}) {
      const int32_t i = ++rec.ApCount;
      rec.Ap[i].Id = i;
      rec.Ap[i].Psz = st;
      for (const char* t : {"A", "B", "C", "P"}) {
        if (std::string(t) == st) continue;
        TJkvMp& m = rec.Mp[++rec.MpCount];
        m.Ap = i;
        m.Psz = t;
        m.Apt = 1;
        const auto [ay, ax] = truth[st];
        const auto [by, bx] = truth[t];
        m.L = std::fmod(std::atan2(by - ay, bx - ax) * 180 / kPi + 360, 360);
        m.Z = 90;
        m.T = std::hypot(by - ay, bx - ax);
      }
    }
  }
  void Known(const std::string& psz, double y, double x) {
    truth[psz] = {y, x};
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Apt = 1;
    koord.Append(p);
  }
};

QTreeWidgetItem* Row(QTreeWidget* lv, const QString& psz) {
  for (int i = 0; i < lv->topLevelItemCount(); ++i)
    if (lv->topLevelItem(i)->text(0) == psz) return lv->topLevelItem(i);
  return nullptr;
}

void SelectOnly(QTreeWidget* lv, const QString& psz) {
  lv->clearSelection();
  Row(lv, psz)->setSelected(true);
}

TEST(Kiegy2Window, MarksSurviveMessagesAndRejectionAcceptanceStoresAndRefills) {
  Job job;
  TfrmKiegy2 frm(job.koord, job.opt, job.log, job.rec, 0);
  int results = 0;
  bool answer = false;
  frm.showResults = [&](const TKoords& p, const TYXZArray&) {
    ++results;
    EXPECT_EQ(p.size(), 1u);
    return answer;
  };
  bool ran = false;
  auto watch = kvtest::WhenModal<TfrmKiegy2>([&](TfrmKiegy2* w) {
    ran = true;
    ASSERT_EQ(w->lvKiegy->topLevelItemCount(), 4);
    EXPECT_EQ(w->panel0->text(), QStringLiteral("Adott: 3 | Új: 1 | Előzetes: 0 | Kivett: 0 | Össz: 4"));
    // every point given: refused, and the marks stay
    w->lvKiegy->selectAll();
    w->tbiFix->trigger();
    w->tbiAdj->trigger();
    EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Nincs megadva kiegyenlítendő pont");
    EXPECT_EQ(w->CountGiven(), 4);
    // the double-click moves given to new
    SelectOnly(w->lvKiegy, "P");
    w->lvKiegyDblClick();
    EXPECT_EQ(w->GetPointState("P"), TKiegyState::New);
    // a bad confidence level: its edit is selected, nothing runs
    w->edtConfPr->setText("150");
    w->tbiAdj->trigger();
    EXPECT_EQ(job.port.Texts(MsgKind::Error).back(), "Hibás konfidencia szint");
    EXPECT_EQ(w->edtConfPr->selectedText(), QStringLiteral("150"));
    EXPECT_EQ(results, 0);
    w->edtConfPr->setText("95");
    // rejected: the marks stay, nothing stored
    w->tbiAdj->trigger();
    EXPECT_EQ(results, 1);
    EXPECT_EQ(w->GetPointState("P"), TKiegyState::New);
    EXPECT_EQ(w->panel1->text(), QStringLiteral("Kész"));
    TKoord p;
    EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
    // accepted: stored, logged, the list refilled (P is given now)
    answer = true;
    w->tbiAdj->trigger();
    ASSERT_TRUE(job.koord.FindPointVet("P", 0, p));
    EXPECT_NEAR(p.Y, 5200, 1e-6);
    EXPECT_EQ(w->GetPointState("P"), TKiegyState::Given);
    EXPECT_EQ(Row(w->lvKiegy, "P")->text(1), QStringLiteral("5200.000"));
    EXPECT_GT(job.log.Count(0), 0);
    w->tbiExit->trigger();
  });
  EXPECT_TRUE(frm.Execute(job.rec, 0));
  EXPECT_TRUE(ran);
}

// While a run is under way (its progress pumps the events) the window waits: Escape, the close
// box, the marks and a second run do nothing until it ends.
TEST(Kiegy2Window, TheWindowWaitsWhileARunIsUnderWay) {
  Job job;
  TfrmKiegy2 frm(job.koord, job.opt, job.log, job.rec, 0);
  int results = 0;
  frm.showResults = [&](const TKoords&, const TYXZArray&) {
    ++results;
    frm.reject();
    frm.close();
    EXPECT_TRUE(frm.isVisible());
    SelectOnly(frm.lvKiegy, "P");
    frm.tbiOff->trigger();
    EXPECT_EQ(frm.GetPointState("P"), TKiegyState::New);
    frm.tbiAdj->trigger();  // no second run: no second results window
    return false;
  };
  auto watch = kvtest::WhenModal<TfrmKiegy2>([&](TfrmKiegy2* w) {
    w->tbiAdj->trigger();
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(w->isVisible());
    w->tbiExit->trigger();  // once it ended, the window closes as ever
  });
  EXPECT_FALSE(frm.Execute(job.rec, 0));
  EXPECT_EQ(results, 1);
}

TEST(Kiegy2Window, ResultsWindow) {
  Job job;
  {
    // no point: an empty list, a count of 0; closing by the title bar rejects
    TfrmAdjResults frm(job.koord, 0, job.rec, job.opt);
    auto watch = kvtest::WhenModal<TfrmAdjResults>([](TfrmAdjResults* w) {
      EXPECT_EQ(w->lvRes->topLevelItemCount(), 0);
      EXPECT_EQ(w->lblInfo->text(), QStringLiteral("Kiegyenlített pontok száma: 0"));
      w->close();
    });
    EXPECT_FALSE(frm.ShowResults({}, {}));
  }
  {
    TKoord n;
    n.Psz = "P";
    n.Y = 5200.00049;
    n.X = 1300;
    TKoord a;
    a.Psz = "A";
    a.Y = 5000.001;
    a.X = 1000;
    TfrmAdjResults frm(job.koord, 0, job.rec, job.opt);
    auto watch = kvtest::WhenModal<TfrmAdjResults>([](TfrmAdjResults* w) {
      ASSERT_EQ(w->lvRes->topLevelItemCount(), 2);
      EXPECT_EQ(w->lblInfo->text(), QStringLiteral("Kiegyenlített pontok száma: 2"));
      // the first row is selected: P, which the coordinate list lacks
      auto prop = [w](int i) { return w->lvProp->topLevelItem(i)->text(1); };
      ASSERT_EQ(w->lvProp->topLevelItemCount(), 17);
      EXPECT_EQ(prop(0), QStringLiteral("P"));
      EXPECT_EQ(prop(4), QString());  // Ye
      EXPECT_EQ(prop(9), QStringLiteral("5200.000"));
      EXPECT_EQ(prop(15), QStringLiteral("1.500"));  // Sx
      w->lvRes->clearSelection();
      w->lvRes->topLevelItem(1)->setSelected(true);
      EXPECT_EQ(prop(4), QStringLiteral("5000.000"));
      w->dock->close();
      w->lvResDblClick();
      EXPECT_FALSE(w->dock->isHidden());
      w->btnOK->click();
    });
    EXPECT_TRUE(frm.ShowResults({n, a}, {{2.5, 1.5, 0}, {0.1, 0.2, 0}}));
  }
  {
    // a doubtful placement: its text above the buttons, OK disabled; no text, no label
    TKoord n;
    n.Psz = "P";
    TfrmAdjResults frm(job.koord, 0, job.rec, job.opt);
    EXPECT_TRUE(frm.lblNotice->isHidden());
    frm.SetNotice("A koordináták nélküli pontok elhelyezése kétséges: P (48.000 m)", false);
    auto watch = kvtest::WhenModal<TfrmAdjResults>([](TfrmAdjResults* w) {
      EXPECT_FALSE(w->lblNotice->isHidden());
      EXPECT_EQ(w->lblNotice->text(), QStringLiteral("A koordináták nélküli pontok elhelyezése kétséges: P (48.000 m)"));
      EXPECT_FALSE(w->btnOK->isEnabled());
      w->btnCancel->click();
    });
    EXPECT_FALSE(frm.ShowResults({n}, {{0, 0, 0}}));
  }
}

}  // namespace
