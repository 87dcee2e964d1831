/*
 * Shows adjusted points with their deviations and lets the user accept or reject them. ShowResults
 * stores the arrays and runs the window; showEvent then fills the table through FormShow, and each
 * selected row fills the property panel through lvResClick. The panel joins the row's adjusted
 * values with the preliminary coordinates and the point code, which are looked up by point number.
 * The verdict is kept in result_, which only the OK button sets to true.
 */
#include "ui/tfrmadjresults.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/mjkquery.h"
#include "core/options.h"
#include "ui/qtuiport.h"

namespace kv {


// The point list, the codes and the options are held as references and read at each fill, so they
// must outlive the window.
TfrmAdjResults::TfrmAdjResults(const TKoordList& koord, int32_t vetulet, const TJkv& codes, const TOptions& options,
                               QWidget* parent)
    : QDialog(parent), koord_(koord), vetulet_(vetulet), codes_(codes), options_(options) {
  setObjectName(QStringLiteral("frmAdjResults"));
  setWindowTitle(QStringLiteral("Kiegyenlítés eredmények"));
  resize(760, 420);
  auto* lay = new QVBoxLayout(this);
  frame = new QMainWindow;
  // A QMainWindow is a top-level window by default; as a plain widget it fits into the dialog's
  // layout and still offers dock areas for the property panel.
  frame->setWindowFlags(Qt::Widget);
  lvRes = new QTreeWidget;
  lvRes->setObjectName(QStringLiteral("lvRes"));
  lvRes->setRootIsDecorated(false);
  lvRes->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvRes->setHeaderLabels({QStringLiteral("Pontszám"), QStringLiteral("Yk"), QStringLiteral("Xk"), QStringLiteral("Zk"),
                          QStringLiteral("sY [mm]"), QStringLiteral("sX [mm]"), QStringLiteral("sZ [mm]")});
  lvRes->installEventFilter(this);
  frame->setCentralWidget(lvRes);
  dock = new QDockWidget(QStringLiteral("Tulajdonságok"), frame);
  dock->setObjectName(QStringLiteral("dockProp"));
  lvProp = new QTreeWidget;
  lvProp->setObjectName(QStringLiteral("lvProp"));
  lvProp->setRootIsDecorated(false);
  lvProp->setHeaderLabels({QStringLiteral("Név"), QStringLiteral("Érték")});
  dock->setWidget(lvProp);
  frame->addDockWidget(Qt::RightDockWidgetArea, dock);
  lay->addWidget(frame, 1);
  lbNotes = new QListWidget;
  lbNotes->setObjectName(QStringLiteral("lbNotes"));
  lbNotes->setMaximumHeight(110);
  lbNotes->hide();
  lay->addWidget(lbNotes);
  lblNotice = new QLabel;
  lblNotice->setObjectName(QStringLiteral("lblNotice"));
  lblNotice->setWordWrap(true);
  lblNotice->setStyleSheet(QStringLiteral("color: #b00000"));
  lblNotice->hide();
  lay->addWidget(lblNotice);
  auto* bottom = new QHBoxLayout;
  lblInfo = new QLabel;
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  bottom->addWidget(lblInfo, 1);
  btnOK = new QPushButton(QStringLiteral("OK"));
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setToolTip(QStringLiteral("A kiegyenlítés eredményének elfogadása"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Mégsem"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setToolTip(QStringLiteral("Nem fogadja el a kiegyenlítés eredményét"));
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  lay->addLayout(bottom);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    result_ = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    result_ = false;
    reject();
  });
  // The selection signal covers mouse, keyboard and selection made by code alike.
  connect(lvRes, &QTreeWidget::itemSelectionChanged, this, [this] { lvResClick(); });
  connect(lvRes, &QTreeWidget::itemDoubleClicked, this, [this] { lvResDblClick(); });
}

bool TfrmAdjResults::ShowResults(const TKoords& points, const TYXZArray& sigmas) {
  // Cleared first, so an OK from an earlier showing does not count when this one is closed by the
  // title bar.
  result_ = false;
  points_ = points;
  sigmas_ = sigmas;
  // The table is filled during exec, through showEvent, so both arrays have to be stored before
  // it.
  exec();
  return result_;  // closing by the title bar rejects
}

void TfrmAdjResults::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmAdjResults::FormShow() {
  lvRes->clear();
  const int dec = options_.Maxtiz;
  for (size_t i = 0; i < points_.size(); ++i) {
    const TKoord& p = points_[i];
    // Deviations are matched to points by index. With 5 points and 3 deviations, the last two
    // points show zeros.
    const std::array<double, 3> s = i < sigmas_.size() ? sigmas_[i] : std::array<double, 3>{0, 0, 0};
    auto* it = new QTreeWidgetItem(lvRes);
    it->setText(0, Q(p.Psz));
    it->setText(1, Q(RealToText(0, dec, p.Y)));
    it->setText(2, Q(RealToText(0, dec, p.X)));
    it->setText(3, Q(RealToText(0, dec, p.Z)));
    // The three deviations go into columns 4, 5 and 6, the places where lvResClick reads them
    // back.
    for (int k = 0; k < 3; ++k) it->setText(4 + k, Q(RealToText(0, dec, s[static_cast<size_t>(k)])));
  }
  for (int c = 0; c < lvRes->columnCount(); ++c) lvRes->resizeColumnToContents(c);
  // The first point is selected so that the property panel is filled from the start; an empty
  // table has no row to select.
  if (lvRes->topLevelItemCount() > 0) {
    lvRes->setCurrentItem(lvRes->topLevelItem(0));
    lvRes->topLevelItem(0)->setSelected(true);
    lvResClick();
    lvRes->setFocus();
  }
  lblInfo->setText(QStringLiteral("Kiegyenlített pontok száma: %1").arg(points_.size()));
}

// Each call replaces the earlier lines; an empty list hides the box again.
void TfrmAdjResults::SetNotes(const std::vector<std::string>& notes) {
  lbNotes->clear();
  for (const std::string& n : notes) lbNotes->addItem(Q(n));
  lbNotes->setVisible(!notes.empty());
}

void TfrmAdjResults::SetNotice(const std::string& text, bool acceptable) {
  lblNotice->setText(Q(text));
  lblNotice->setVisible(!text.empty());
  // Independent of the text: an empty notice with acceptable false still blocks OK. The default
  // mark follows, so a disabled button does not hold it.
  btnOK->setEnabled(acceptable);
  btnOK->setDefault(acceptable);
}

// Appends at the end of the panel. Rows added from outside last until lvResClick next clears it
// for a selected point.
void TfrmAdjResults::AddProperty(const std::string& name, const std::string& value) {
  auto* it = new QTreeWidgetItem(lvProp);
  it->setText(0, Q(name));
  it->setText(1, Q(value));
}

void TfrmAdjResults::lvResClick() {
  const QList<QTreeWidgetItem*> sel = lvRes->selectedItems();
  // Clearing the table can also change the selection; the panel then keeps its rows.
  if (sel.isEmpty()) return;
  QTreeWidgetItem* row = sel.first();
  lvProp->clear();
  const std::string psz = row->text(0).toStdString();
  std::string jel;
  GetJkvPointCode(psz, jel, codes_);
  AddProperty("Psz", psz);
  AddProperty("Jel", jel);
  // Pairs of empty texts are spacer rows between the groups.
  AddProperty("", "");
  AddProperty("Előzetes", "Koordináták");
  TKoord p;
  // The point is looked up in the projection given to the constructor; when it is not found, the
  // three preliminary values stay blank instead of showing zeros.
  const bool known = koord_.FindPointVet(psz, vetulet_, p);
  const int dec = options_.Maxtiz;
  AddProperty("Ye", known ? RealToText(0, dec, p.Y) : "");
  AddProperty("Xe", known ? RealToText(0, dec, p.X) : "");
  AddProperty("Ze", known ? RealToText(0, dec, p.Z) : "");
  AddProperty("", "");
  AddProperty("Kiegyenlített", "Koordináták");
  // Taken from the row's texts, so the panel shows the same rounding as the table.
  AddProperty("Yk", row->text(1).toStdString());
  AddProperty("Xk", row->text(2).toStdString());
  AddProperty("Zk", row->text(3).toStdString());
  AddProperty("", "");
  AddProperty("Középhibák", "[mm]");
  AddProperty("Sy", row->text(4).toStdString());
  AddProperty("Sx", row->text(5).toStdString());
  AddProperty("Sz", row->text(6).toStdString());
}

// Brings the property panel back after the user has closed it.
void TfrmAdjResults::lvResDblClick() { dock->show(); }

bool TfrmAdjResults::eventFilter(QObject* o, QEvent* e) {
  // Refreshes the panel after a key is released in the table; the event is still passed on.
  if (o == lvRes && e->type() == QEvent::KeyRelease) lvResClick();
  return QDialog::eventFilter(o, e);
}

}  // namespace kv
