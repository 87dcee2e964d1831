/*
 * Shows the 256 index colours as a grid of 32 columns by 8 rows and lets the user take one. The
 * grid is a plain widget whose painting and mouse events eventFilter handles: moving goes to
 * Hover, which only displays, and pressing goes to Pick, which stores the choice in new_. Execute
 * puts the caller's colour into new_ first and copies new_ back after OK. Colours travel as
 * 0x00BBGGRR integers and become QColor for painting and for the channel text.
 */
#include "ui/tfrmcolorsel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Red is the lowest byte, so 0x000000FF gives QColor(255, 0, 0). The top byte is ignored.
QColor ColorRefToQColor(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

// The inverse of ColorRefToQColor; alpha is dropped. Pure blue becomes 0x00FF0000, which is
// 16711680.
int32_t QColorToColorRef(const QColor& c) {
  return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                              (static_cast<uint32_t>(c.blue()) << 16));
}

int32_t AciColorRef(int index) {
  auto rgb = [](int r, int g, int b) { return QColorToColorRef(QColor(r, g, b)); };
  static const int base[10][3] = {{255, 255, 255}, {255, 0, 0},   {255, 255, 0},   {0, 255, 0},
                                  {0, 255, 255},   {0, 0, 255},   {255, 0, 255},   {255, 255, 255},
                                  {128, 128, 128}, {192, 192, 192}};
  // An index out of range gives 0, which is black, and no error.
  if (index < 0 || index > 255) return 0;
  if (index < 10) return rgb(base[index][0], base[index][1], base[index][2]);
  if (index >= 250) {
    static const int grey[6] = {51, 91, 132, 173, 214, 255};
    const int v = grey[index - 250];
    return rgb(v, v, v);
  }
  // 24 hues of 15 degrees; in each, five brightness steps, each full and half saturated.
  const int hue = (index - 10) / 10 * 15;
  const int k = (index - 10) % 10;
  static const int value[5] = {255, 165, 127, 76, 38};
  // Index 34: hue 24 / 10 * 15 = 30, k = 4, so full saturation and value[2] = 127. Index 35 has
  // the same hue and brightness at half saturation.
  QColor c = QColor::fromHsv(hue % 360, (k % 2) ? 127 : 255, value[k / 2]);
  return QColorToColorRef(c);
}

// ---- colour swatch

TColorShape::TColorShape(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFixedSize(40, 20);
  setAutoFillBackground(true);
  SetColor(0);
}

// The fill comes from the palette's Window role, which shows because the constructor turned on
// autoFillBackground.
void TColorShape::SetColor(int32_t colorref) {
  color_ = colorref;
  QPalette p = palette();
  p.setColor(QPalette::Window, ColorRefToQColor(colorref));
  setPalette(p);
  update();
}

void TColorShape::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (onRelease) onRelease(this);
}

// ---- colour chooser

TfrmColorSel::TfrmColorSel(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Szín kiválasztása");
  setObjectName("frmColorSel");
  palette_ = new QWidget(this);
  palette_->setFixedSize(32 * 16, 8 * 16);
  // Without tracking, move events would come only while a button is held, and Hover would not
  // follow the pointer.
  palette_->setMouseTracking(true);
  palette_->installEventFilter(this);
  shpSel = new TColorShape(this);
  shpNew = new TColorShape(this);
  shpAct = new TColorShape(this);
  lblInfo = new QLabel(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("Mégsem");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Régi:", this));
  row->addWidget(shpSel);
  row->addWidget(new QLabel("Új:", this));
  row->addWidget(shpNew);
  row->addWidget(new QLabel("Aktuális:", this));
  row->addWidget(shpAct);
  row->addWidget(lblInfo, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(palette_);
  lay->addLayout(row);
  lay->addWidget(buttons);
}

void TfrmColorSel::Pick(int index) {
  new_ = AciColorRef(index);
  shpNew->SetColor(new_);
}

// Leaves new_ alone, so passing over cells does not change the choice. focus_ moves the dotted
// frame, hence the repaint of the grid.
void TfrmColorSel::Hover(int index) {
  const QColor c = ColorRefToQColor(AciColorRef(index));
  shpAct->SetColor(AciColorRef(index));
  focus_ = index;
  lblInfo->setText(QString("%1   RGB ( %2 , %3 , %4 )").arg(index).arg(c.red()).arg(c.green()).arg(c.blue()));
  palette_->update();
}

bool TfrmColorSel::eventFilter(QObject* o, QEvent* e) {
  if (o != palette_) return QDialog::eventFilter(o, e);
  auto indexAt = [](const QPoint& p) {
    // The point (40, 20) is column 2, row 1, so index 34. The result -1 means no cell, and the
    // callers then do nothing.
    const int col = p.x() / 16, row = p.y() / 16;
    return col >= 0 && col < 32 && row >= 0 && row < 8 ? row * 32 + col : -1;
  };
  if (e->type() == QEvent::Paint) {
    QPainter p(palette_);
    for (int i = 0; i < 256; ++i) {
      const QRect r((i % 32) * 16 + 1, (i / 32) * 16 + 1, 14, 14);
      p.fillRect(r, ColorRefToQColor(AciColorRef(i)));
      if (i == focus_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // The fill is 14 pixels wide in a 16 pixel cell, so the frame fits into the margin without
        // touching the neighbours.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
      }
    }
    return true;
  }
  if (e->type() == QEvent::MouseMove) {
    const int i = indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i >= 0) Hover(i);
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress) {
    const int i = indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i >= 0) Pick(i);
    return true;
  }
  return QDialog::eventFilter(o, e);
}

bool TfrmColorSel::Execute(int32_t& Color) {
  shpSel->SetColor(Color);
  shpNew->SetColor(Color);
  // OK without a press on the grid then returns the old colour unchanged; on Cancel the caller's
  // variable is not written.
  new_ = Color;
  if (exec() != QDialog::Accepted) return false;
  Color = new_;
  return true;
}

}  // namespace kv
