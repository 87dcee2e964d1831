// The results window tells what the adjustment left out, below the points, offscreen.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/tfrmadjresults.h"
#include "uitest_util.h"

using namespace kv;

// Shows the results window twice through its modal ShowResults, first with the notes AdjustNotes
// makes from one left-out observation and then with none, and checks that the notes list is
// visible only in the first round.
TEST(AdjResultsNotes, LeftOutObservationsAreListedAndNoListWithoutThem) {
  TKoordList koord;
  TJkv rec;
  TOptions opt;
  ScriptedUiPort port;
  UiPortScope scope{port};
  TKoord p;
  p.Psz = "P";
  p.Y = 5200;
  p.X = 1300;
  TGkfAdjustResult r;
  r.leftOut = {"A - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között"};
  for (const bool any : {true, false}) {
    TfrmAdjResults frm(koord, 0, rec, opt);
    frm.SetNotes(any ? AdjustNotes(r) : std::vector<std::string>{});
    auto watch = kvtest::WhenModal<TfrmAdjResults>([any](TfrmAdjResults* w) {
      EXPECT_EQ(w->lbNotes->isVisible(), any);
      if (any) {
        // One left-out observation gives two rows: a heading that carries the count 1, then the
        // observation's own text unchanged.
        ASSERT_EQ(w->lbNotes->count(), 2);
        EXPECT_EQ(w->lbNotes->item(0)->text(),
                  QStringLiteral("Kihagyott mérések (1, nem vettek részt a kiegyenlítésben):"));
        EXPECT_EQ(w->lbNotes->item(1)->text(),
                  QStringLiteral("A - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között"));
      }
      // ShowResults waits for the window to close, so the watcher must end by clicking OK, which
      // also makes it return true.
      w->btnOK->click();
    });
    EXPECT_TRUE(frm.ShowResults({p}, {{1, 1, 0}}));
  }
}
