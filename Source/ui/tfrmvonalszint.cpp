/*
 * Collects levelling sections through a modal dialog and lists each one as two tree rows, start
 * point above end point. TBXItem7Click seeds a TVSzakasz from the last row, Execute shows it,
 * btnOkClick writes the entered values back through section_, and AddSection appends the rows. The
 * tree is the sole store between entries: the next section takes its start point from the texts of
 * the last row, so the column numbers and formats in AddSection and TBXItem7Click must agree.
 */
#include "ui/tfrmvonalszint.h"

#include <QAction>
#include <QButtonGroup>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "common/uiport.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// The platform's text-to-float: the whole text must be a number.
bool ToFloat(const QString& text, double& v) {
  bool ok = false;
  v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) {
    MsgError("'" + text.toStdString() + "' nem érvényes szám");
    return false;
  }
  return true;
}

}  // namespace

TfrmVonalSzintEdit::TfrmVonalSzintEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVonalSzintEdit"));
  setWindowTitle(QStringLiteral("Vonalszintezés - Szakasz"));
  auto* lay = new QHBoxLayout;
  // Builds one end of the section. The widget pointers come in by reference, so the calls below
  // fill the members for the start point and then for the end point.
  auto group = [&](const char* title, QLineEdit*& psz, QLineEdit*& jel, QLineEdit*& read, const char* readLabel,
                   QLineEdit*& mag, QButtonGroup*& tip) {
    auto* g = new QGroupBox(QString::fromUtf8(title));
    auto* gl = new QGridLayout(g);
    psz = new QLineEdit;
    jel = new QLineEdit;
    read = new QLineEdit(QStringLiteral("0000"));
    mag = new QLineEdit(QStringLiteral("0.000"));
    int r = 0;
    for (auto [label, w] : std::initializer_list<std::pair<const char*, QLineEdit*>>{
             {"Pontszám:", psz}, {"Pontjel:", jel}, {readLabel, read}, {"Magasság:", mag}}) {
      gl->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
      gl->addWidget(w, r++, 1);
    }
    tip = new QButtonGroup(g);
    // The button ids 0, 1 and 2 are the values stored in KTip and VTip, so the order of these
    // texts must follow that numbering. The first button starts checked.
    int id = 0;
    for (const char* t : {"Adott pont", "Új pont", "Kötőpont"}) {
      auto* rb = new QRadioButton(QString::fromUtf8(t));
      tip->addButton(rb, id);
      gl->addWidget(rb, r++, 0, 1, 2);
      if (id++ == 0) rb->setChecked(true);
    }
    lay->addWidget(g);
  };
  group(" Kezdőpont ", KPsz, KJel, Harta, "Hátra:", KMag, KTip);
  group(" Végpont ", VPsz, VJel, Elore, "Előre:", VMag, VTip);
  KPsz->setObjectName(QStringLiteral("KPsz"));
  Harta->setObjectName(QStringLiteral("Harta"));
  Elore->setObjectName(QStringLiteral("Elore"));
  VPsz->setObjectName(QStringLiteral("VPsz"));
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(lay);
  auto* b = new QHBoxLayout;
  b->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Mégsem"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  b->addWidget(ok);
  b->addWidget(cancel);
  outer->addLayout(b);
  connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Fills in the start point without its reading; the end point keeps the constructor's defaults.
// The section is reached through section_ while exec() runs and is changed on OK alone, so a
// cancelled entry leaves it as it was. A KTip without a matching button leaves the first one
// checked.
bool TfrmVonalSzintEdit::Execute(TVSzakasz& section) {
  section_ = &section;
  KPsz->setText(Q(section.KPsz));
  KJel->setText(Q(section.KJel));
  KMag->setText(QString::asprintf("%0.3f", section.KMag));
  if (QAbstractButton* b = KTip->button(section.KTip)) b->setChecked(true);
  return exec() == QDialog::Accepted;
}

void TfrmVonalSzintEdit::btnOkClick() {
  TVSzakasz s;
  s.KPsz = KPsz->text().toStdString();
  s.KJel = KJel->text().toStdString();
  s.VPsz = VPsz->text().toStdString();
  s.VJel = VJel->text().toStdString();
  // a text that is no number: the message, and the dialog stays open
  if (!ToFloat(Harta->text(), s.Hatra) || !ToFloat(Elore->text(), s.Elore) || !ToFloat(KMag->text(), s.KMag) ||
      !ToFloat(VMag->text(), s.VMag))
    return;
  // checkedId() gives -1 when no button is checked; the lower limit of 0 keeps that from turning
  // into 255 in the cast.
  s.KTip = static_cast<uint8_t>(std::max(0, KTip->checkedId()));
  s.VTip = static_cast<uint8_t>(std::max(0, VTip->checkedId()));
  if (section_) *section_ = s;
  accept();
}

TfrmVonalszint::TfrmVonalszint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVonalszint"));
  setWindowTitle(QStringLiteral("Vonalszintezés"));
  resize(700, 420);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  frame = new QMainWindow;
  // A QMainWindow is a top-level window by default. As a plain widget it can sit in the dialog's
  // layout and still offer tool bars, a dock and a status bar.
  frame->setWindowFlags(Qt::Widget);
  auto* sec = frame->addToolBar(QStringLiteral("Szakasz parancsok"));
  TBXItem7 = sec->addAction(QStringLiteral("Új szakasz..."));
  TBXItem7->setObjectName(QStringLiteral("TBXItem7"));
  sec->addAction(QStringLiteral("Módosít..."));
  sec->addAction(QStringLiteral("Törlés..."));
  auto* line = frame->addToolBar(QStringLiteral("Vonal parancsok"));
  for (const char* t : {"Új", "Mentés", "Számítás", "Törlés"}) line->addAction(QString::fromUtf8(t));
  lvSzak = new QTreeWidget;
  lvSzak->setObjectName(QStringLiteral("lvSzak"));
  lvSzak->setRootIsDecorated(false);
  // lvSzakClick selects two rows at once, which a single-selection tree would not hold.
  lvSzak->setSelectionMode(QAbstractItemView::MultiSelection);
  lvSzak->setHeaderLabels({QStringLiteral("Psz"), QStringLiteral("Jel"), QStringLiteral("Hátra"),
                           QStringLiteral("Előre"), QStringLiteral("dm"), QStringLiteral("M"), QStringLiteral("Típus")});
  frame->setCentralWidget(lvSzak);
  dock = new QDockWidget(QStringLiteral("Vonalak"), frame);
  lvVon = new QListWidget;
  lvVon->setObjectName(QStringLiteral("lvVon"));
  dock->setWidget(lvVon);
  frame->addDockWidget(Qt::LeftDockWidgetArea, dock);
  frame->setStatusBar(new QStatusBar);
  lay->addWidget(frame);
  connect(TBXItem7, &QAction::triggered, this, [this] { TBXItem7Click(); });
  connect(lvSzak, &QTreeWidget::itemClicked, this, [this] { lvSzakClick(); });
}

// The backsight goes into column 2 of the first row and the foresight into column 3 of the second.
// Type and height are written as plain numbers because TBXItem7Click parses them back.
void TfrmVonalszint::AddSection(const TVSzakasz& s) {
  auto* a = new QTreeWidgetItem(lvSzak);
  a->setText(0, Q(s.KPsz));
  a->setText(1, Q(s.KJel));
  a->setText(2, QString::asprintf("%0.1f", s.Hatra));
  a->setText(5, QString::asprintf("%0.3f", s.KMag));
  a->setText(6, QString::number(s.KTip));
  auto* b = new QTreeWidgetItem(lvSzak);
  b->setText(0, Q(s.VPsz));
  b->setText(1, Q(s.VJel));
  b->setText(3, QString::asprintf("%0.1f", s.Elore));
  b->setText(5, QString::asprintf("%0.3f", s.VMag));
  b->setText(6, QString::number(s.VTip));
}

void TfrmVonalszint::TBXItem7Click() {
  TVSzakasz s;
  const int n = lvSzak->topLevelItemCount();
  // The last row is the end point of the previous section, and it becomes the start of the new
  // one. Its height returns from the text with three decimals: 101.2346 is listed as 101.235 and
  // goes on as 101.235.
  if (n > 1) {
    QTreeWidgetItem* last = lvSzak->topLevelItem(n - 1);
    s.KPsz = last->text(0).toStdString();
    s.KJel = last->text(1).toStdString();
    s.KMag = last->text(5).toDouble();
    s.KTip = static_cast<uint8_t>(last->text(6).toInt());
  }
  TfrmVonalSzintEdit dlg(this);
  if (dlg.Execute(s)) AddSection(s);
}

void TfrmVonalszint::lvSzakClick() {
  lvSzak->setFocus();
  const int n = lvSzak->topLevelItemCount();
  if (n < 2) return;
  QTreeWidgetItem* cur = lvSzak->currentItem();
  int row = cur ? lvSzak->indexOfTopLevelItem(cur) : 0;
  // The clicked row is selected together with the one below it. The last row has none below, so
  // the pair moves up: with 4 rows, a click on row 3 selects rows 2 and 3.
  if (row == n - 1) row = n - 2;
  if (row < 0) row = 0;
  lvSzak->clearSelection();
  lvSzak->topLevelItem(row)->setSelected(true);
  lvSzak->topLevelItem(row + 1)->setSelected(true);
}

void ExecuteVonalszint(QWidget* parent) {
  TfrmVonalszint frm(parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
