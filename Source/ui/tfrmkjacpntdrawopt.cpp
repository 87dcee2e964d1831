/*
 * Asks for the point drawing choices in a modal dialog and hands them back through reference
 * parameters. The starting values are set only in the constructor, so running Execute again on the
 * same object shows the choices last left in it.
 */
#include "ui/tfrmkjacpntdrawopt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

TfrmKjAcPntDrawOpt::TfrmKjAcPntDrawOpt(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmKjAcPntDrawOpt"));
  setWindowTitle(QStringLiteral("AutoCAD pont rajzolás beálításai"));
  auto* top = new QVBoxLayout(this);
  // Adds an explanatory text to the layout at the moment it is called, so each call has to follow
  // the check box it explains.
  auto label = [&](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setWordWrap(true);
    top->addWidget(l);
  };
  cbPnt3D = new QCheckBox(QStringLiteral("3D Pontok"));
  cbPnt3D->setObjectName(QStringLiteral("cbPnt3D"));
  cbPnt3D->setChecked(true);
  top->addWidget(cbPnt3D);
  label("Ha be van kapcsolva, akkor a magassággal rendelkező pontok 3D koordinátával lesznek elhelyezve. Ellenkező "
        "esetben minden pont Z koordinátája 0.00 lesz, de magassági atribútum (vagy megírás) a pont tényleges "
        "magasságát fogja tartalmazni.");
  cbBlkAtt = new QCheckBox(QStringLiteral("Attribútumos blokk"));
  cbBlkAtt->setObjectName(QStringLiteral("cbBlkAtt"));
  cbBlkAtt->setChecked(true);
  top->addWidget(cbBlkAtt);
  label("Ha be van kapcsolva, akkor a pontok adatai attribútumos blokkba kerülnek, ellenkező esetben külön "
        "rajzelemként lesznek felrajzolva.");
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(QStringLiteral("Blokk méret:")));
  edtBlkSize = new QDoubleSpinBox;
  edtBlkSize->setObjectName(QStringLiteral("edtBlkSize"));
  // The spin box keeps its value within these limits, so an accepted size is at least 0.01 and
  // can't be confused with the 0.0 reported after a cancel.
  edtBlkSize->setRange(0.01, 100);
  edtBlkSize->setDecimals(2);
  edtBlkSize->setSingleStep(0.1);
  edtBlkSize->setValue(1.0);
  size->addWidget(edtBlkSize);
  size->addStretch(1);
  top->addLayout(size);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOk = new QPushButton(QStringLiteral("OK"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Mégsem"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  top->addLayout(buttons);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// All three results are overwritten whatever the outcome, so a caller that wants to keep its
// earlier settings must test the return value before using them. Escape and the close box count as
// a cancel too.
bool TfrmKjAcPntDrawOpt::Execute(bool& Is3D, bool& AttrBlock, double& Size) {
  const bool ok = exec() == QDialog::Accepted;
  Is3D = ok && cbPnt3D->isChecked();
  AttrBlock = ok && cbBlkAtt->isChecked();
  Size = ok ? edtBlkSize->value() : 0.0;
  return ok;
}

}  // namespace kv
