/*
 * Builds the about window and makes its two support labels behave like links. The constructor lays
 * out the drawn picture, the version from GetFileVersionNumbers and the labels, then sets the
 * window as event filter on both. From then on eventFilter underlines a label under the mouse and
 * opens its address on a click.
 */
#include "ui/tfrmabout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "common/inifile.h"
#include "common/uiport.h"
#include "ui/startup.h"

namespace kv {

namespace {

QString Deploy(const char* key, const char* def) { return QString::fromStdString(DeploySetting("About", key, def)); }

// Draws the picture in code, so no image file is needed. The order matters: the three legs meet at
// (36, 40), the body is painted next, and the head comes last because it overlaps the body's top
// edge.
QPixmap Theodolite() {
  QPixmap pm(72, 72);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 3));
  p.drawLine(36, 40, 14, 70);
  p.drawLine(36, 40, 58, 70);
  p.drawLine(36, 40, 36, 70);
  p.setBrush(QColor(59, 110, 165));
  p.setPen(QPen(QColor(30, 60, 100), 2));
  p.drawRoundedRect(QRectF(22, 14, 28, 26), 4, 4);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(30, 4, 12, 12));
  return pm;
}

}  // namespace

QString TfrmAbout::SupportWeb() { return Deploy("Web", "https://kovandor.example"); }
QString TfrmAbout::SupportMail() { return Deploy("Mail", "tamogatas@kovandor.example"); }

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("Névjegy");
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  auto* picture = new QLabel(box);
  picture->setPixmap(Theodolite());
  ProductName = new QLabel(kAppTitle, box);
  ProductName->setObjectName("ProductName");
  QFont f = ProductName->font();
  // Relative to the default font: 10 points become 18.
  f.setPointSize(f.pointSize() + 8);
  f.setBold(true);
  f.setItalic(true);
  ProductName->setFont(f);
  uint16_t a = 0, b = 0, c = 0, d = 0;
  QString version = "v";
  // The numbers 2, 1, 0 and 7 give v2.1.0.7.
  if (GetFileVersionNumbers(a, b, c, d)) version += QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
  Version = new QLabel(version, box);
  Version->setObjectName("Version");
  lblWeb = new QLabel(SupportWeb(), box);
  lblWeb->setObjectName("lblWeb");
  lblMail = new QLabel(SupportMail(), box);
  lblMail->setObjectName("lblMail");
  // A QLabel has no clicked signal, so its events are filtered. Both pointers must be set by now,
  // as eventFilter compares against them.
  for (QLabel* l : {lblWeb, lblMail}) {
    l->setStyleSheet("color: blue;");
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  g->addWidget(picture, 0, 0, 3, 1);
  g->addWidget(ProductName, 0, 1);
  g->addWidget(Version, 1, 1);
  g->addWidget(new QLabel("Készítette:", box), 3, 0);
  g->addWidget(new QLabel("a Kovandor fejlesztői", box), 3, 1);
  g->addWidget(new QLabel("További információk itt:", box), 4, 0, 1, 2);
  g->addWidget(lblWeb, 5, 1);
  g->addWidget(lblMail, 6, 1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(box);
  lay->addWidget(ok, 0, Qt::AlignHCenter);
}

bool TfrmAbout::eventFilter(QObject* o, QEvent* e) {
  auto* l = qobject_cast<QLabel*>(o);
  if (l && (l == lblWeb || l == lblMail)) {
    // Enter sets the underline and Leave takes it off; both events still go on to the label.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
      QFont f = l->font();
      f.setUnderline(e->type() == QEvent::Enter);
      l->setFont(f);
    } else if (e->type() == QEvent::MouseButtonRelease) {
      // The address is asked for again here and not taken from the label's text; the mail address
      // needs the mailto: prefix to reach the mail program.
      QDesktopServices::openUrl(l == lblWeb ? QUrl(SupportWeb()) : QUrl("mailto:" + SupportMail()));
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace kv
