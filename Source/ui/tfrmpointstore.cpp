/*
 * Shows a stored point beside a new one with the same number, together with their means and
 * differences, and returns which values to keep. The constructor fills the table once from the
 * request; after that the radio buttons, the check box and ok_ hold the state. Execute runs the
 * window and then reads them through Answer, and RunPointStoreDialog wraps the same call in
 * std::any. Position and height are chosen separately, so the old height can be kept with the new
 * Y and X.
 */
#include "ui/tfrmpointstore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "common/vsstring.h"
#include "core/kvkj.h"

namespace kv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Adds one label to the table, with captions in column 0 left-aligned and the other columns
// right-aligned so that numbers line up. The label has no parent yet; it gets one when the grid
// joins the window's layout.
QLabel* Cell(QGridLayout* g, int row, int col, const QString& text, const char* name = nullptr) {
  auto* l = new QLabel(text);
  if (name) l->setObjectName(name);
  if (col > 0) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  g->addWidget(l, row, col);
  return l;
}

// Builds one row of three choices and hands the buttons back through the references. Radio buttons
// exclude each other within one parent, so each box keeps its own selection. The suffix keeps
// object names distinct, as in rbOldPoint and rbOldPointZ.
QGroupBox* Group(const QString& title, QRadioButton*& rbOld, QRadioButton*& rbNew, QRadioButton*& rbMid,
                 const char* suffix) {
  auto* box = new QGroupBox(title);
  auto* lay = new QHBoxLayout(box);
  rbOld = new QRadioButton(QStringLiteral("Tárolt:"));
  rbNew = new QRadioButton(QStringLiteral("Új:"));
  rbMid = new QRadioButton(QStringLiteral("Középérték:"));
  rbOld->setObjectName(QStringLiteral("rbOldPoint") + suffix);
  rbNew->setObjectName(QStringLiteral("rbNewPoint") + suffix);
  rbMid->setObjectName(QStringLiteral("rbMidPoint") + suffix);
  lay->addWidget(rbOld);
  lay->addWidget(rbNew);
  lay->addWidget(rbMid);
  // The new point is preselected, so pressing OK at once yields policy 1 for this group.
  rbNew->setChecked(true);
  return box;
}

// Encodes a group as 0 for stored, 1 for new and 2 for mean. New is the fallback, so its button
// need not be passed.
int Choice(const QRadioButton* rbOld, const QRadioButton* rbMid) {
  if (rbOld->isChecked()) return 0;
  if (rbMid->isChecked()) return 2;
  return 1;
}

}  // namespace

TfrmPointStore::TfrmPointStore(const TPointStoreRequest& r, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPointStore"));
  setWindowTitle(QStringLiteral("Pont tárolás"));
  const TKoord& o = r.Old;
  const TKoord& n = r.New;
  auto num = [&](double v) { return Q(RealToText(0, r.Maxtiz, v)); };

  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QStringLiteral("A munkaterületben már van tárollva egy ilyen számú pont:")));
  lblPsz = new QLabel(Q(o.Psz + " [" + VetuletName(o.Vetulet) + "]"));
  lblPsz->setObjectName(QStringLiteral("lblPsz"));
  QFont f = lblPsz->font();
  f.setBold(true);
  lblPsz->setFont(f);
  top->addWidget(lblPsz);

  auto* g = new QGridLayout;
  Cell(g, 0, 1, QStringLiteral("Tárolt:"));
  Cell(g, 0, 2, QStringLiteral("Új:"));
  Cell(g, 0, 3, QStringLiteral("Középérték:"));
  Cell(g, 0, 4, QStringLiteral("Eltérés:"));
  Cell(g, 1, 0, QStringLiteral("Y:"));
  Cell(g, 2, 0, QStringLiteral("X:"));
  Cell(g, 3, 0, QStringLiteral("Z:"));
  Cell(g, 4, 0, QStringLiteral("Pontjel:"));
  Cell(g, 5, 0, QStringLiteral("Dátum:"));
  Yold = Cell(g, 1, 1, num(o.Y), "Yold");
  Xold = Cell(g, 2, 1, num(o.X), "Xold");
  Zold = Cell(g, 3, 1, num(o.Z), "Zold");
  Jold = Cell(g, 4, 1, Q(o.Jel), "Jold");
  Dold = Cell(g, 5, 1, Q(FormatShortDate(o.Datum)), "Dold");
  Ynew = Cell(g, 1, 2, num(n.Y), "Ynew");
  Xnew = Cell(g, 2, 2, num(n.X), "Xnew");
  Znew = Cell(g, 3, 2, num(n.Z), "Znew");
  Jnew = Cell(g, 4, 2, Q(n.Jel), "Jnew");
  Dnew = Cell(g, 5, 2, Q(FormatShortDate(n.Datum)), "Dnew");
  // The plain mean of the two, even where the merge's height rule would keep the only height.
  Ymid = Cell(g, 1, 3, num((o.Y + n.Y) / 2), "Ymid");
  Xmid = Cell(g, 2, 3, num((o.X + n.X) / 2), "Xmid");
  // The mean the merge stores: a height of 0 is no height and takes no part in it.
  const double zMean = o.Z != 0 && n.Z != 0 ? (o.Z + n.Z) / 2 : o.Z != 0 ? o.Z : n.Z;
  Zmid = Cell(g, 3, 3, num(zMean), "Zmid");
  // Sign and date cannot be averaged, so the mean column shows those of the new point.
  Jmid = Cell(g, 4, 3, Q(n.Jel), "Jmid");
  Dmid = Cell(g, 5, 3, Q(FormatShortDate(n.Datum)), "Dmid");
  // Differences are stored minus new: 100.10 against 100.04 shows 0.06. A missing height is not
  // treated specially here, so 0 against 120.5 shows -120.5.
  Yelt = Cell(g, 1, 4, num(o.Y - n.Y), "Yelt");
  Xelt = Cell(g, 2, 4, num(o.X - n.X), "Xelt");
  Zelt = Cell(g, 3, 4, num(o.Z - n.Z), "Zelt");
  top->addLayout(g);

  top->addWidget(
      new QLabel(QStringLiteral("Kérem válaszzon, hogy melyik pont legyen tárolva a koordináta jegyzékben")));
  top->addWidget(Group(QStringLiteral("Y és X:"), rbOldPoint, rbNewPoint, rbMidPoint, ""));
  top->addWidget(Group(QStringLiteral("Z:"), rbOldPointZ, rbNewPointZ, rbMidPointZ, "Z"));
  cbPointStore = new QCheckBox(QStringLiteral(
      "Ne jelenjen meg a továbbiakban ez az ablak (a fenti választás alkalmazása minden ilyen esetre)"));
  cbPointStore->setObjectName(QStringLiteral("cbPointStore"));
  top->addWidget(cbPointStore);
  btnOK = new QPushButton(QStringLiteral("OK"));
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  top->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &TfrmPointStore::btnOKClick);
}

void TfrmPointStore::btnOKClick() {
  // Set on this path alone, so closing the window in another way leaves the answer not Ok.
  ok_ = true;
  accept();
}

TPointStoreAnswer TfrmPointStore::Answer() const {
  TPointStoreAnswer a;
  a.Ok = ok_;
  // Policy 0 also means "stored" in Choice, so callers must test Ok to tell a cancelled window
  // from that choice. A ticked check box is not passed on either.
  if (!ok_) {
    a.YXPolicy = 0;
    a.ZPolicy = 0;
    return a;
  }
  a.YXPolicy = Choice(rbOldPoint, rbMidPoint);
  a.ZPolicy = Choice(rbOldPointZ, rbMidPointZ);
  a.DontAskAgain = cbPointStore->isChecked();
  return a;
}

TPointStoreAnswer TfrmPointStore::Execute(const TPointStoreRequest& request, QWidget* parent) {
  TfrmPointStore dlg(request, parent);
  dlg.exec();
  // The window is still alive after exec returns, so its buttons can be read here.
  return dlg.Answer();
}

std::any RunPointStoreDialog(const std::any& request, QWidget* parent) {
  // The request must hold exactly a TPointStoreRequest, otherwise any_cast throws
  // std::bad_any_cast. The caller gets a TPointStoreAnswer inside the returned std::any.
  return TfrmPointStore::Execute(std::any_cast<const TPointStoreRequest&>(request), parent);
}

}  // namespace kv
