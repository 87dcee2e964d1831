/*
 * Takes two lines by their end points and hands them, with the number and code of the new point,
 * to LinesIntersection. End points come from the lists or from the plan view: a click on a label
 * hides the window and starts the pick there, and when the window is shown again FormShow puts the
 * picked point into the list that asked for it. Open windows are registered in OpenWindows, so
 * that CloseEgyenesMetszWindows can reach them.
 */
#include "ui/tfrmegyenesmetsz.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/kvkj.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmgrafika.h"

namespace kv {

namespace {

// Holds plain pointers without owning them: the constructor adds the window and the destructor
// takes it out.
std::vector<TfrmEgyenesMetsz*>& OpenWindows() {
  static std::vector<TfrmEgyenesMetsz*> windows;
  return windows;
}

}  // namespace

TfrmEgyenesMetsz::TfrmEgyenesMetsz(TTajPolEnv env, QWidget* parent, TfrmGrafika* grafika)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), env_(std::move(env)), grafika_(grafika) {
  setObjectName("frmEgyenesMetsz");
  setWindowTitle("Egyenesek metszéspontja");
  // Closing deletes the window, so whoever keeps the pointer that ShowEgyenesMetsz returns must
  // expect it to go.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* v = new QVBoxLayout(this);
  // Builds one line's group and fills the members through the references. The start label gets tag
  // and the end label tag + 1, so the two calls give tags 1 to 4 in the order of the targets in
  // Label1Click.
  auto line = [&](const char* title, QComboBox*& kp, QComboBox*& vp, QLabel*& lk, QLabel*& lv, int tag,
                  const char* nk, const char* nv) {
    auto* g = new QGroupBox(title, this);
    auto* f = new QFormLayout(g);
    kp = PointCombo(g, nk);
    vp = PointCombo(g, nv);
    lk = new QLabel("Kezdőpont:", g);
    lv = new QLabel("Végpont:", g);
    for (auto [l, t] : {std::pair{lk, tag}, std::pair{lv, tag + 1}}) {
      l->setProperty("tag", t);
      l->setCursor(Qt::PointingHandCursor);
      // A QLabel has no click signal; eventFilter turns the mouse release into Label1Click.
      l->installEventFilter(this);
    }
    f->addRow(lk, kp);
    f->addRow(lv, vp);
    v->addWidget(g);
  };
  line(" Egyenes 1 ", cmbKp1, cmbVp1, Label1, Label2, 1, "cmbKp1", "cmbVp1");
  line(" Egyenes 2 ", cmbKp2, cmbVp2, Label3, Label4, 3, "cmbKp2", "cmbVp2");
  auto* gm = new QGroupBox(" Metszéspont ", this);
  auto* fm = new QFormLayout(gm);
  edtMpPsz = NewPointNumberEdit(gm, "edtMpPsz");
  cmbMpJel = PointCodeCombo(gm, "cmbMpJel");
  MakeUpperCase(cmbMpJel);
  cbMpApt = new QCheckBox("Alappont", gm);
  cbMpApt->setObjectName("cbMpApt");
  fm->addRow("Pontszám:", edtMpPsz);
  fm->addRow("Pontjel:", cmbMpJel);
  fm->addRow(cbMpApt);
  v->addWidget(gm);
  btnOK = NamedButton(this, "OK", "btnOK");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnOK, btnClose);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  // Fills the boxes made above, so it has to come after them.
  FormCreate();
  OpenWindows().push_back(this);
}

TfrmEgyenesMetsz::~TfrmEgyenesMetsz() {
  auto& open = OpenWindows();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void TfrmEgyenesMetsz::FormCreate() {
  std::vector<std::string> names;
  env_.Koord.GetPointNamesVet(names, env_.Vetulet);
  std::sort(names.begin(), names.end());
  FillPointCombos({cmbKp1, cmbVp1, cmbKp2, cmbVp2}, names);
  ShowNewPointDefaults(env_.Opt, edtMpPsz, cmbMpJel);
  NotPicking = true;
}

bool TfrmEgyenesMetsz::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease)
    if (auto* l = qobject_cast<QLabel*>(o); l && l->property("tag").isValid()) {
      Label1Click(l->property("tag").toInt());
      return true;
    }
  return QDialog::eventFilter(o, e);
}

void TfrmEgyenesMetsz::Label1Click(int tag) {
  // grafika_ is a QPointer and turns null when that view is destroyed; the program's own view then
  // serves. With neither, the click does nothing.
  TfrmGrafika* g = grafika_ ? grafika_.data() : frmGrafika;
  if (!g) return;
  QComboBox* targets[4] = {cmbKp1, cmbVp1, cmbKp2, cmbVp2};
  if (tag < 1 || tag > 4) return;
  PickTarget = targets[tag - 1];
  hide();
  // Tells FormShow that the next show ends a pick. It is set before the trigger, as the plan view
  // brings the window back through PickCaller.
  NotPicking = false;
  g->PickCaller = this;
  g->actGetPoint->trigger();
}

void TfrmEgyenesMetsz::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmEgyenesMetsz::FormShow() {
  // An ordinary show, such as the first one, has no pick to take over.
  if (NotPicking) return;
  NotPicking = true;
  TfrmGrafika* g = grafika_ ? grafika_.data() : frmGrafika;
  // After a pick that was given up PointPicked is false, and the list keeps its selection.
  if (!g || !g->PointPicked || !PickTarget) return;
  const int i = PickTarget->findText(Q(g->PickedPoint.Psz));
  // A picked point that is not in the list gives -1 and changes nothing.
  if (i >= 0) PickTarget->setCurrentIndex(i);
}

void TfrmEgyenesMetsz::btnOKClick() {
  TLinesInput in{cmbKp1->currentText().toStdString(), cmbVp1->currentText().toStdString(),
                 cmbKp2->currentText().toStdString(), cmbVp2->currentText().toStdString(),
                 edtMpPsz->text().toStdString(),      cmbMpJel->currentText().toStdString(),
                 cbMpApt->isChecked()};
  // On failure the entries stay as they are. After success the window stays open with the next
  // point number filled in, ready for another intersection.
  if (!LinesIntersection(env_, in)) return;
  std::string psz;
  env_.Opt.GetNextPointNumber(psz);
  edtMpPsz->setText(Q(psz));
}

TfrmEgyenesMetsz* ShowEgyenesMetsz(QWidget* parent) {
  auto* w = new TfrmEgyenesMetsz(GlobalTajPolEnv(), parent);
  w->show();
  return w;
}

void CloseEgyenesMetszWindows() {
  // A closed window is deleted and erases itself from OpenWindows, which would upset a loop over
  // that vector. The loop runs over a copy, whose QPointers turn null for windows already gone.
  std::vector<QPointer<TfrmEgyenesMetsz>> windows(OpenWindows().begin(), OpenWindows().end());
  for (auto& w : windows)
    if (w) w->close();
}

}  // namespace kv
