/*
 * Opens a report template in a modal dialog where its objects and page can be moved, edited and
 * saved, and reports the result through two C functions. kvrtedit makes one holder object for the
 * application, which loads the template and runs the dialog on a copy that lives on its stack.
 * Canvas, toolbar and property panel all work on the dialog's t_ and sel_. A change follows one
 * order: PushUndo copies the template, t_ is altered, then Touch marks it modified and refreshes
 * panel and canvas. ShowProperties writes into the same widgets whose signals cause changes, so
 * filling_ stops those signals from coming back as edits.
 */
#include "companions/kvrt/kvrt_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/fileutils.h"
#include "common/programfolders.h"
#include "companions/kvrt/kvrt.h"
#include "report/rptpaint.h"
#include "report/rpttexts.h"

namespace kv {

namespace {

// The designer fetches its captions while it builds its widgets, so the resources must be loaded
// before that; the TfrmKVrt constructor does it.
QString T(const char* key, const char* builtIn) { return PrintResText(key, builtIn); }

constexpr double kMinSize = 2;       // units: nothing shrinks below this
// The painted square has this side, but OnHandle accepts a square of twice the side, 14 by 14
// pixels, centred on the box's lower right corner.
constexpr int kHandle = 7;           // pixels of the resize handle
// An undo step is a copy of the whole template, so this limit also bounds the memory the history
// takes.
constexpr size_t kUndoDepth = 200;

// Made by the first kvrtedit, owned by the application object, and set back to null by the
// holder's destructor.
TfrmKVrt* g_holder = nullptr;

// The program's own templates lie in its resource folder; nothing of the installation is ever
// changed by a user's save, even where the user could write there.
bool InResourceFolder(const QString& file) {
  // Only the folder of the file is resolved, not the file itself, so a name that doesn't exist yet
  // can be tested before a save. Links in the folder's path are followed by canonicalFilePath. It
  // gives an empty string for a missing folder, and without the first test two missing folders
  // would compare as equal.
  const QString own = QFileInfo(QString::fromStdString(ResourceFolder())).canonicalFilePath();
  return !own.isEmpty() && QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() == own;
}

// A template the designer does not write in place: the program's own, or one the user may not
// write.
bool IsProgramTemplate(const QString& file) {
  // The exists() test matters because isWritable() is false for a missing file too, and a new name
  // must not count as read-only for that reason.
  const QFileInfo f(file);
  return InResourceFolder(file) || (f.exists() && !f.isWritable());
}

// Takes the lowest free number: with Memo1 and Memo3 in the template the next text object becomes
// Memo2. The stems are indexed by the value of RtKind, so their order must follow that enum.
QString DefaultName(const RtTemplate& t, RtKind kind) {
  static const char* const stems[] = {"Memo", "Picture", "Line", "Rect", "Ellipse"};
  const QString stem = QString::fromLatin1(stems[int(kind)]);
  for (int i = 1;; ++i) {
    const QString name = stem + QString::number(i);
    if (!t.Find(name)) return name;
  }
}

}  // namespace

// The page with every object framed, the margins, the footer band and the selection.
class TKvrtCanvas : public QWidget {
 public:
  // Strong focus lets the canvas receive the arrow keys after a click or Tab. Mouse tracking
  // delivers moves without a pressed button, which the change of cursor over the resize handle
  // depends on.
  explicit TKvrtCanvas(TfrmKvrtDesigner* d) : QWidget(d), d_(d) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }

  // A page 300 units wide at zoom 1.25 gives 375 pixels plus 16 of grey border on both sides, 407
  // in all.
  QSize sizeHint() const override {
    const RtTemplate& t = d_->t_;
    return QSize(int(std::ceil(t.pageWidthMm / kRtUnitMm * d_->zoom_)) + 2 * kMargin,
                 int(std::ceil(t.pageHeightMm / kRtUnitMm * d_->zoom_)) + 2 * kMargin);
  }
  // Needed after a change of zoom or page size: the scroll area takes its range from the canvas's
  // size, so a mere update() would leave the old extent.
  void Relayout() {
    setFixedSize(sizeHint());
    update();
  }
  // Pixels of the canvas for a box of the page in units.
  QRectF Px(const QRectF& units) const {
    const double z = d_->zoom_;
    return QRectF(kMargin + units.x() * z, kMargin + units.y() * z, units.width() * z, units.height() * z);
  }
  // The object's box on the page in units (footer objects where they print).
  QRectF PageBox(const RtObject& o) const {
    const QRectF mm = PrintedBoxMm(d_->t_, o);
    return QRectF(mm.x() / kRtUnitMm, mm.y() / kRtUnitMm, mm.width() / kRtUnitMm, mm.height() / kRtUnitMm);
  }
  // The inverse of Px for a point: at zoom 2 the pixel 36 is (36 - 16) / 2 = 10 units. The result
  // is not rounded; callers that need whole units round the distance moved.
  QPointF Units(const QPointF& px) const {
    return QPointF((px.x() - kMargin) / d_->zoom_, (px.y() - kMargin) / d_->zoom_);
  }
  // Searches from the end of the list, so where boxes overlap the later object wins. The box is
  // normalized and widened by 3 pixels, because a line with zero height would otherwise have no
  // area to hit. Returns -1 on empty ground, which Select takes as "nothing selected".
  int HitTest(const QPointF& px) const {
    const auto& objs = d_->t_.objects;
    for (int i = int(objs.size()) - 1; i >= 0; --i)
      if (Px(PageBox(objs[size_t(i)]).normalized()).adjusted(-3, -3, 3, 3).contains(px)) return i;
    return -1;
  }
  // The zone reaches 7 pixels outside the box as well, so a press there has to be tested before
  // HitTest, which might find another object or none.
  bool OnHandle(const QPointF& px) const {
    if (d_->sel_ < 0) return false;
    const QRectF r = Px(PageBox(d_->t_.objects[size_t(d_->sel_)]));
    return QRectF(r.right() - kHandle, r.bottom() - kHandle, 2 * kHandle, 2 * kHandle).contains(px);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    const RtTemplate& t = d_->t_;
    const QRectF page = Px(QRectF(0, 0, t.pageWidthMm / kRtUnitMm, t.pageHeightMm / kRtUnitMm));
    // Placeholders show as they stand, and what lies in a margin shows too (under a shade), so
    // that it can be found and moved in.
    RptDocument doc = PrepareTemplate(t, [](const RtObject& o) { return o.text; });
    doc.marginLeftMm = doc.marginTopMm = doc.marginRightMm = doc.marginBottomMm = 0;
    PaintRptPage(p, doc, doc.pages[0], page, true);
    const double pw = t.pageWidthMm / kRtUnitMm, ph = t.pageHeightMm / kRtUnitMm;
    const QRectF printable = Px(QRectF(t.marginLeft, t.marginTop, pw - t.marginLeft - t.marginRight,
                                       ph - t.marginTop - t.marginBottom));
    // A path fills by the odd-even rule unless told otherwise, so the inner rectangle cuts a hole
    // and the shade falls on the margins alone.
    QPainterPath shade;
    shade.addRect(page);
    shade.addRect(printable);
    p.fillPath(shade, QColor(90, 110, 140, 40));
    QPen guide(QColor(120, 160, 220), 1, Qt::DashLine);
    p.setPen(guide);
    p.setBrush(Qt::NoBrush);
    p.drawRect(printable);
    if (t.hasFooter) {
      // The footer band stands directly above the bottom margin: with a page height of 1000, a
      // bottom margin of 50 and a footer of 80 its top is at 870.
      const double top = ph - t.marginBottom - t.footerHeight;
      p.fillRect(Px(QRectF(t.marginLeft, top, pw - t.marginLeft - t.marginRight, t.footerHeight)),
                 QColor(120, 160, 220, 40));
    }
    p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
    // The dotted frames make objects visible that paint nothing themselves, such as a text object
    // with empty text.
    for (const RtObject& o : t.objects) p.drawRect(Px(PageBox(o)).normalized());
    if (d_->sel_ >= 0) {
      const QRectF r = Px(PageBox(t.objects[size_t(d_->sel_)])).normalized();
      p.setPen(QPen(QColor(0, 90, 200), 1.5));
      p.drawRect(r);
      p.fillRect(QRectF(r.right() - kHandle / 2.0, r.bottom() - kHandle / 2.0, kHandle, kHandle), QColor(0, 90, 200));
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    const QPointF at = e->position();
    // The handle is tested first and leaves the selection alone; a press elsewhere selects anew.
    // startBox_ is read after that, so it belongs to the object that will be dragged. Undo waits
    // for the first real move, so a plain click leaves no step.
    resizing_ = OnHandle(at);
    if (!resizing_) d_->Select(HitTest(at));
    dragging_ = d_->sel_ >= 0;
    moved_ = false;
    pressed_ = Units(at);
    if (dragging_) startBox_ = d_->t_.objects[size_t(d_->sel_)].box;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) {
      setCursor(OnHandle(e->position()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
      return;
    }
    // Whole units at any zoom: the distance from the press, rounded.
    const QPointF moved = Units(e->position()) - pressed_;
    // The offset is applied to the box as it was at the press, not to the current one, so rounding
    // does not add up over many mouse events. A move of 2.6 units from a left edge of 50 gives 53,
    // and going back to the start gives exactly 50.
    const QPointF delta(std::round(moved.x()), std::round(moved.y()));
    RtObject& o = d_->t_.objects[size_t(d_->sel_)];
    QRectF box = startBox_;
    if (resizing_) {
      // A line may shrink to zero in one direction, which is how a horizontal or vertical one is
      // held; other kinds keep at least kMinSize on both sides.
      const double minSide = o.kind == RtKind::Line ? 0.0 : kMinSize;
      box.setWidth(std::max(minSide, box.width() + delta.x()));
      box.setHeight(std::max(minSide, box.height() + delta.y()));
    } else {
      box.translate(delta);
    }
    // Moves too small to reach the next whole unit end here, without an undo step and without
    // marking the template as modified.
    if (box == o.box) return;
    // The snapshot has to be taken before o.box is assigned, or undo would restore the already
    // moved box.
    if (!moved_) d_->PushUndo();  // one drag is one step of undo
    moved_ = true;
    o.box = box;
    d_->Touch();
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    dragging_ = false;
    resizing_ = false;
  }
  // Keys that ArrowKey doesn't take go on to QWidget, which passes them up to the parent.
  void keyPressEvent(QKeyEvent* e) override {
    if (!d_->ArrowKey(e)) QWidget::keyPressEvent(e);
  }

 private:
  static constexpr int kMargin = 16;
  TfrmKvrtDesigner* d_;
  bool dragging_ = false, resizing_ = false, moved_ = false;
  QPointF pressed_;
  QRectF startBox_;
};

// The widgets must exist before ShowProperties fills them. The questions to the user are kept as
// function members, and the other methods go through them, so replacing one replaces the dialog it
// opens.
TfrmKvrtDesigner::TfrmKvrtDesigner(const QString& file, RtTemplate t, QWidget* parent)
    : QDialog(parent), file_(file), t_(std::move(t)), readOnly_(IsProgramTemplate(file)) {
  setObjectName(QStringLiteral("frmKvrtDesigner"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  BuildUi();
  ShowCaption();
  ShowProperties();

  askSaveFile = [this](const QString& filter) {
    return QFileDialog::getSaveFileName(this, T("SaveAs", "Save as..."), SaveProposal(), filter);
  };
  askPictureFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QFileInfo(file_).path(),
                                        T("PictureFiles", "Pictures") +
                                            QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)"));
  };
  askColor = [this](const QColor& current) {
    return QColorDialog::getColor(current, this, T("ColorCaption", "Colour"));
  };
  tellUser = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  askSaveChanges = [this] {
    const auto b = QMessageBox::question(this, windowTitle(),
                                         T("SaveChanges", "The template has changed. Save the changes?"),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    return b == QMessageBox::Yes ? CloseAnswer::Save : b == QMessageBox::No ? CloseAnswer::Discard : CloseAnswer::Cancel;
  };
}

QWidget* TfrmKvrtDesigner::Canvas() const { return canvas_; }

void TfrmKvrtDesigner::ShowCaption() {
  setWindowTitle(T("DesignerCaption", "Template designer") + QStringLiteral(" - ") + QFileInfo(file_).fileName() +
                 (readOnly_ ? QStringLiteral(" ") + T("ReadOnlyMark", "(a program sablonja, csak olvasható)") : QString()));
}

// A writable template proposes its own name. For a read-only one named lap.kvrt the settings
// folder is tried with lap.kvrt, lap2.kvrt, lap3.kvrt and so on; the count ends at 999, and the
// last name tried is then proposed even if it exists.
QString TfrmKvrtDesigner::SaveProposal() const {
  if (!readOnly_) return file_;
  // A name of the user's, in the settings folder, that no earlier copy holds.
  const QString folder = QString::fromStdString(SettingsFolder().string());
  const QString stem = QFileInfo(file_).completeBaseName();
  QString name = folder + QStringLiteral("/") + stem + QStringLiteral(".kvrt");
  for (int i = 2; QFileInfo::exists(name) && i < 1000; ++i)
    name = folder + QStringLiteral("/") + stem + QString::number(i) + QStringLiteral(".kvrt");
  return name;
}

QString TfrmKvrtDesigner::TemplateFilter() {
  return T("TemplateFileDesc", "Report template") + QStringLiteral(" (*.kvrt)");
}

void TfrmKvrtDesigner::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("tbDesigner"));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The handlers run later than BuildUi, so they may use canvas_ although it is created further
  // down.
  auto item = [this](const char* name, const QString& caption, const QKeySequence& key, auto fn) {
    QAction* a = toolbar->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  item("actAddText", T("AddText", "Text"), QKeySequence(), [this] { AddObject(RtKind::Text); });
  item("actAddPicture", T("AddPicture", "Picture"), QKeySequence(), [this] { AddObject(RtKind::Picture); });
  item("actAddLine", T("AddLine", "Line"), QKeySequence(), [this] { AddObject(RtKind::Line); });
  item("actAddRect", T("AddRect", "Rectangle"), QKeySequence(), [this] { AddObject(RtKind::Rect); });
  item("actAddEllipse", T("AddEllipse", "Ellipse"), QKeySequence(), [this] { AddObject(RtKind::Ellipse); });
  toolbar->addSeparator();
  item("actDelete", T("Delete", "Delete"), QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
  item("actUndo", T("Undo", "Undo"), QKeySequence::Undo, [this] { Undo(); });
  toolbar->addSeparator();
  // Both zoom actions step by a factor of 1.25, so zooming in and then out returns to the same
  // size, except at the limits of 0.3 and 4. Zoom belongs to the view: it makes no undo step and
  // does not set modified_.
  item("actZoomIn", T("ZoomIn", "Zoom in"), QKeySequence::ZoomIn, [this] {
    zoom_ = std::min(4.0, zoom_ * 1.25);
    canvas_->Relayout();
  });
  item("actZoomOut", T("ZoomOut", "Zoom out"), QKeySequence::ZoomOut, [this] {
    zoom_ = std::max(0.3, zoom_ / 1.25);
    canvas_->Relayout();
  });
  toolbar->addSeparator();
  item("actSave", T("Save", "Save"), QKeySequence::Save, [this] { Save(); });
  item("actSaveAs", T("SaveAs", "Save as..."), QKeySequence(), [this] { SaveAs(); });
  item("actClose", T("Close", "Close"), QKeySequence(), [this] { reject(); });
  layout->addWidget(toolbar);

  auto* split = new QSplitter(this);
  layout->addWidget(split, 1);
  auto* scroll = scroll_ = new QScrollArea(split);
  scroll->setBackgroundRole(QPalette::Dark);
  canvas_ = new TKvrtCanvas(this);
  canvas_->setObjectName(QStringLiteral("cnvPage"));
  // setWidget gives the canvas a new parent inside the scroll area. That is why the canvas keeps
  // its own pointer to the designer instead of asking parentWidget().
  scroll->setWidget(canvas_);
  scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  split->addWidget(scroll);

  auto* panel = new QWidget(split);
  panel->setObjectName(QStringLiteral("pnlProperties"));
  auto* outer = new QVBoxLayout(panel);
  auto* pageBox = new QGroupBox(T("PageGroup", "Page"), panel);
  pageBox->setObjectName(QStringLiteral("grpPage"));
  auto* pageForm = new QFormLayout(pageBox);
  outer->addWidget(pageBox);
  auto* objectBox = new QGroupBox(T("ObjectGroup", "Object"), panel);
  auto* form = new QFormLayout(objectBox);
  outer->addWidget(objectBox);
  outer->addStretch(1);
  edtName = new QLineEdit(panel);
  // Left and top may be negative, so the range goes below zero. Keyboard tracking stays on here,
  // unlike in the page boxes: the object follows at every digit, and ShowValue keeps the
  // half-typed text intact.
  auto mm = [panel] {
    auto* s = new QDoubleSpinBox(panel);
    s->setRange(-1000, 1000);
    s->setDecimals(2);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
  };
  edtLeft = mm();
  edtTop = mm();
  edtWidth = mm();
  edtHeight = mm();
  edtText = new QPlainTextEdit(panel);
  edtText->setMaximumHeight(90);
  // The index is cast straight to RptFace and back, so the order of these three entries must stay
  // that of the enum.
  cmbFont = new QComboBox(panel);
  cmbFont->addItems({QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"),
                     QStringLiteral("Liberation Mono")});
  edtSize = new QDoubleSpinBox(panel);
  edtSize->setRange(1, 200);
  edtSize->setDecimals(1);
  edtSize->setSuffix(QStringLiteral(" pt"));
  auto* styles = new QWidget(panel);
  auto* sl = new QHBoxLayout(styles);
  sl->setContentsMargins(0, 0, 0, 0);
  cbBold = new QCheckBox(T("Bold", "Bold"), styles);
  cbItalic = new QCheckBox(T("Italic", "Italic"), styles);
  cbUnderline = new QCheckBox(T("Underline", "Underline"), styles);
  sl->addWidget(cbBold);
  sl->addWidget(cbItalic);
  sl->addWidget(cbUnderline);
  // As with the fonts, the index is the value of RptAlign, so translated captions may change but
  // not their order.
  cmbAlign = new QComboBox(panel);
  cmbAlign->addItems({T("AlignLeft", "Left"), T("AlignCenter", "Centre"), T("AlignRight", "Right")});
  auto* pic = new QWidget(panel);
  auto* pl = new QHBoxLayout(pic);
  pl->setContentsMargins(0, 0, 0, 0);
  edtPicture = new QLineEdit(pic);
  edtPicture->setReadOnly(true);
  btnPicture = new QToolButton(pic);
  btnPicture->setText(QStringLiteral("..."));
  pl->addWidget(edtPicture, 1);
  pl->addWidget(btnPicture);
  form->addRow(T("PropName", "Name:"), edtName);
  form->addRow(T("PropLeft", "Left:"), edtLeft);
  form->addRow(T("PropTop", "Top:"), edtTop);
  form->addRow(T("PropWidth", "Width:"), edtWidth);
  form->addRow(T("PropHeight", "Height:"), edtHeight);
  form->addRow(T("PropText", "Text:"), edtText);
  form->addRow(T("PropFont", "Font:"), cmbFont);
  form->addRow(T("PropSize", "Size:"), edtSize);
  form->addRow(QString(), styles);
  form->addRow(T("PropAlign", "Alignment:"), cmbAlign);
  form->addRow(T("PropPicture", "Picture file:"), pic);
  btnColor = new QToolButton(panel);
  btnColor->setObjectName(QStringLiteral("btnColor"));
  btnColor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnColor->setText(QStringLiteral("..."));
  form->addRow(T("PropColor", "Colour:"), btnColor);

  cmbPaper = new QComboBox(pageBox);
  cmbPaper->setObjectName(QStringLiteral("cmbPaper"));
  // The papers take the indexes of RtPapers(), and the custom entry must stay last: the handler
  // treats an index past the papers as no choice of size, and ShowProperties picks count() - 1
  // when the size fits no paper.
  for (const RtPaper& paper : RtPapers()) cmbPaper->addItem(QString::fromLatin1(paper.name));
  cmbPaper->addItem(T("PaperCustom", "Custom"));
  cmbOrientation = new QComboBox(pageBox);
  cmbOrientation->setObjectName(QStringLiteral("cmbOrientation"));
  cmbOrientation->addItems({T("Portrait", "Portrait"), T("Landscape", "Landscape")});
  auto pageMm = [pageBox](const char* name, double lo, double hi) {
    auto* sp = new QDoubleSpinBox(pageBox);
    sp->setObjectName(QString::fromLatin1(name));
    sp->setRange(lo, hi);
    sp->setDecimals(1);
    sp->setSuffix(QStringLiteral(" mm"));
    // A value counts once it is typed out, not at every digit.
    sp->setKeyboardTracking(false);
    return sp;
  };
  edtPageWidth = pageMm("edtPageWidth", kRtMinPageMm, kRtMaxPageMm);
  edtPageHeight = pageMm("edtPageHeight", kRtMinPageMm, kRtMaxPageMm);
  edtMarginLeft = pageMm("edtMarginLeft", 0, 500);
  edtMarginTop = pageMm("edtMarginTop", 0, 500);
  edtMarginRight = pageMm("edtMarginRight", 0, 500);
  edtMarginBottom = pageMm("edtMarginBottom", 0, 500);
  pageForm->addRow(T("PropPaper", "Paper:"), cmbPaper);
  pageForm->addRow(T("PropOrientation", "Orientation:"), cmbOrientation);
  pageForm->addRow(T("PropPageWidth", "Width:"), edtPageWidth);
  pageForm->addRow(T("PropPageHeight", "Height:"), edtPageHeight);
  pageForm->addRow(T("PropMarginLeft", "Left margin:"), edtMarginLeft);
  pageForm->addRow(T("PropMarginTop", "Top margin:"), edtMarginTop);
  pageForm->addRow(T("PropMarginRight", "Right margin:"), edtMarginRight);
  pageForm->addRow(T("PropMarginBottom", "Bottom margin:"), edtMarginBottom);
  split->addWidget(panel);
  split->setStretchFactor(0, 1);

  // Every edit of the panel changes the selected object as one step of undo.
  auto apply = [this](const std::function<void(RtObject&)>& f) {
    // Without this test, filling the panel for another object would push undo steps and write back
    // values rounded to the boxes' decimals.
    if (!filling_) Change(f);
  };
  // textEdited comes from typing and not from setText. apply is captured by value, because the
  // local variable is gone by the time the signal arrives.
  connect(edtName, &QLineEdit::textEdited, this, [apply](const QString& v) { apply([&](RtObject& o) { o.name = v; }); });
  auto box = [apply](QDoubleSpinBox* s, int which) {
    connect(s, &QDoubleSpinBox::valueChanged, s, [apply, which](double mmValue) {
      apply([&](RtObject& o) {
        // The box keeps units while the panel shows millimetres. moveLeft and moveTop shift the
        // box with its size unchanged; setWidth and setHeight keep its top left corner in place.
        const double u = mmValue / kRtUnitMm;
        QRectF b = o.box;
        if (which == 0) b.moveLeft(u);
        if (which == 1) b.moveTop(u);
        if (which == 2) b.setWidth(u);
        if (which == 3) b.setHeight(u);
        o.box = b;
      });
    });
  };
  box(edtLeft, 0);
  box(edtTop, 1);
  box(edtWidth, 2);
  box(edtHeight, 3);
  connect(edtText, &QPlainTextEdit::textChanged, this, [this, apply] {
    const QString v = edtText->toPlainText();
    apply([&](RtObject& o) { o.text = v; });
  });
  connect(cmbFont, &QComboBox::currentIndexChanged, this,
          [apply](int i) { apply([&](RtObject& o) { o.face = RptFace(std::clamp(i, 0, 2)); }); });
  connect(edtSize, &QDoubleSpinBox::valueChanged, this, [apply](double v) { apply([&](RtObject& o) { o.sizePt = v; }); });
  connect(cbBold, &QCheckBox::toggled, this, [apply](bool v) { apply([&](RtObject& o) { o.bold = v; }); });
  connect(cbItalic, &QCheckBox::toggled, this, [apply](bool v) { apply([&](RtObject& o) { o.italic = v; }); });
  connect(cbUnderline, &QCheckBox::toggled, this, [apply](bool v) { apply([&](RtObject& o) { o.underline = v; }); });
  connect(cmbAlign, &QComboBox::currentIndexChanged, this,
          [apply](int i) { apply([&](RtObject& o) { o.align = RptAlign(std::clamp(i, 0, 2)); }); });
  connect(btnPicture, &QToolButton::clicked, this, [this] {
    if (sel_ < 0 || t_.objects[size_t(sel_)].kind != RtKind::Picture) return;
    const QString file = askPictureFile();
    if (file.isEmpty()) return;
    // The picture is read before Change is called, so a file that can't be used leaves neither an
    // undo step nor a modified template.
    const QImage img = ReadPictureFile(file);
    if (img.isNull()) {
      QMessageBox::warning(this, windowTitle(), T("BadPicture", "The file holds no picture that can be used:") +
                                                    QStringLiteral("\n") + file);
      return;
    }
    Change([&](RtObject& o) { SetObjectPicture(o, img, file); });
  });

  connect(btnColor, &QToolButton::clicked, this, [this] { ChooseColor(); });
  connect(cmbPaper, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The custom entry lies beyond the list and ends here, leaving the page as it is; an own size
    // comes from the width and height boxes.
    if (filling_ || i < 0 || i >= int(RtPapers().size())) return;
    const RtPaper& paper = RtPapers()[size_t(i)];
    // The page keeps its orientation when the paper changes: a paper listed as 100 by 200 is set
    // as 200 by 100 on a landscape page. If the margins don't fit the new sheet, ShowProperties
    // turns the list back to the paper in use.
    const bool landscape = t_.pageWidthMm > t_.pageHeightMm;
    if (!(landscape ? SetPageSize(paper.heightMm, paper.widthMm) : SetPageSize(paper.widthMm, paper.heightMm)))
      ShowProperties();
  });
  connect(cmbOrientation, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_ && !SetLandscape(i == 1)) ShowProperties();
  });
  // Connects a page box to a setter that returns false when it refuses the value; the panel is
  // then refilled from the unchanged template, so the refused number doesn't remain on show.
  auto pageEdit = [this](QDoubleSpinBox* sp, const std::function<bool(double)>& f) {
    connect(sp, &QDoubleSpinBox::valueChanged, this, [this, f](double v) {
      if (!filling_ && !f(v)) ShowProperties();
    });
  };
  pageEdit(edtPageWidth, [this](double v) { return SetPageSize(v, t_.pageHeightMm); });
  pageEdit(edtPageHeight, [this](double v) { return SetPageSize(t_.pageWidthMm, v); });
  auto marginsMm = [this] {
    return std::array<double, 4>{t_.marginLeft * kRtUnitMm, t_.marginTop * kRtUnitMm, t_.marginRight * kRtUnitMm,
                                 t_.marginBottom * kRtUnitMm};
  };
  for (int side = 0; side < 4; ++side) {
    QDoubleSpinBox* sp = std::array<QDoubleSpinBox*, 4>{edtMarginLeft, edtMarginTop, edtMarginRight, edtMarginBottom}[size_t(side)];
    // The other three margins are read from t_ when the signal comes, not when the connection is
    // made, so earlier changes and undo are taken into account.
    pageEdit(sp, [this, side, marginsMm](double v) {
      auto m = marginsMm();
      m[size_t(side)] = v;
      return SetMargins(m[0], m[1], m[2], m[3]);
    });
  }

  canvas_->Relayout();
  resize(1000, 760);
}

void TfrmKvrtDesigner::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown again after being hidden; the fit is done once, so a zoom chosen by the
  // user is kept.
  if (fitted_) return;
  fitted_ = true;
  // The page starts as wide as the view, never above its real size; the view has its width once
  // the window is laid out.
  QTimer::singleShot(0, this, [this] {
    // The 2 * 16 is the canvas's border on both sides and must follow TKvrtCanvas::kMargin; 4
    // pixels are left spare. A viewport of 636 leaves 600, so a page of 800 units starts at zoom
    // 0.75.
    const double avail = scroll_->viewport()->width() - 2 * 16 - 4;
    const double page = t_.pageWidthMm / kRtUnitMm;
    // A view too narrow to be of use, or a page without width, keeps the zoom as it was; the
    // second test also prevents a division by zero.
    if (avail > 100 && page > 0) zoom_ = std::clamp(avail / page, 0.3, 1.0);
    canvas_->Relayout();
  });
}

// An index outside the list becomes -1, so sel_ is either -1 or a valid index. Code that uses sel_
// checks only for the negative value, and whatever shortens the list must keep this true.
void TfrmKvrtDesigner::Select(int index) {
  sel_ = index >= 0 && index < int(t_.objects.size()) ? index : -1;
  ShowProperties();
  canvas_->update();
}

namespace {

// The box being typed into keeps its text while it shows the value already: a "2." must stay
// "2." for the "5" that follows, not turn into "2.00".
void ShowValue(QDoubleSpinBox* b, double v) {
  // The tolerance is half of the last shown digit: 0.005 with two decimals. A template value of
  // 10.004 counts as shown by a box that stands at 10.00. A larger difference, such as after a
  // refused or clamped entry, is written even into the focused box.
  if (b->hasFocus() && std::abs(b->value() - v) <= 0.5 * std::pow(10.0, -b->decimals())) return;
  b->setValue(v);
}

}  // namespace

void TfrmKvrtDesigner::ShowProperties() {
  // The setters below emit the same signals as the user's input. An early return between here and
  // the reset at the end would leave the flag set, and the panel would stop changing anything.
  filling_ = true;
  const RtObject* o = sel_ >= 0 ? &t_.objects[size_t(sel_)] : nullptr;
  const bool text = o && o->kind == RtKind::Text;
  for (QWidget* w : std::initializer_list<QWidget*>{edtName, edtLeft, edtTop, edtWidth, edtHeight}) w->setEnabled(o);
  for (QWidget* w : std::initializer_list<QWidget*>{edtText, cmbFont, edtSize, cbBold, cbItalic, cbUnderline, cmbAlign})
    w->setEnabled(text);
  edtPicture->setEnabled(o && o->kind == RtKind::Picture);
  btnPicture->setEnabled(o && o->kind == RtKind::Picture);
  btnColor->setEnabled(o && o->kind != RtKind::Picture);
  QPixmap swatch(16, 16);
  swatch.fill(o && o->kind != RtKind::Picture ? QColor::fromRgba(o->color) : QColor(Qt::transparent));
  btnColor->setIcon(QIcon(swatch));
  btnColor->setText(o && o->kind != RtKind::Picture ? QColor::fromRgba(o->color).name() : QString());
  const int paper = PaperIndexOf(t_.pageWidthMm, t_.pageHeightMm);
  cmbPaper->setCurrentIndex(paper >= 0 ? paper : cmbPaper->count() - 1);
  cmbOrientation->setCurrentIndex(t_.pageWidthMm > t_.pageHeightMm ? 1 : 0);
  ShowValue(edtPageWidth, t_.pageWidthMm);
  ShowValue(edtPageHeight, t_.pageHeightMm);
  ShowValue(edtMarginLeft, t_.marginLeft * kRtUnitMm);
  ShowValue(edtMarginTop, t_.marginTop * kRtUnitMm);
  ShowValue(edtMarginRight, t_.marginRight * kRtUnitMm);
  ShowValue(edtMarginBottom, t_.marginBottom * kRtUnitMm);
  if (o) {
    // As designed: a footer object's place in its band, not where the band prints.
    const QRectF mm(o->box.x() * kRtUnitMm, o->box.y() * kRtUnitMm, o->box.width() * kRtUnitMm,
                    o->box.height() * kRtUnitMm);
    // Equal text is not set again, here and in the text box below: this runs at every keystroke
    // through Touch, and setting the text would throw the cursor out of its place.
    if (edtName->text() != o->name) edtName->setText(o->name);
    ShowValue(edtLeft, mm.x());
    ShowValue(edtTop, mm.y());
    ShowValue(edtWidth, mm.width());
    ShowValue(edtHeight, mm.height());
    if (edtText->toPlainText() != o->text) edtText->setPlainText(o->text);
    cmbFont->setCurrentIndex(int(o->face));
    ShowValue(edtSize, o->sizePt);
    cbBold->setChecked(o->bold);
    cbItalic->setChecked(o->italic);
    cbUnderline->setChecked(o->underline);
    cmbAlign->setCurrentIndex(int(o->align));
    edtPicture->setText(o->pictureFile);
  } else {
    // The number boxes are disabled but keep their last values, which belong to no object any
    // more.
    edtName->clear();
    edtText->clear();
    edtPicture->clear();
  }
  filling_ = false;
}

// Must be called before t_ is altered. With 200 steps held, one more drops the oldest. The
// selection is not part of a step, which Undo has to allow for.
void TfrmKvrtDesigner::PushUndo() {
  undo_.push_back(t_);
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

// Called after t_ has changed, with sel_ already valid, because ShowProperties indexes the objects
// with it. It does not resize the canvas; a new page size needs Relayout as well.
void TfrmKvrtDesigner::Touch() {
  modified_ = true;
  ShowProperties();
  canvas_->update();
}

// Does nothing without a selection. A call is a step of undo even if f sets the value already
// there. Typing 12.5 over a selected 40 passes through 1, 12 and 12.5, and so makes three steps. f
// must not add or remove objects, since it holds a reference into the list.
void TfrmKvrtDesigner::Change(const std::function<void(RtObject&)>& f) {
  if (sel_ < 0) return;
  PushUndo();
  f(t_.objects[size_t(sel_)]);
  Touch();
}

// Takes a complete altered copy, so a refusal leaves t_ untouched. False means that the margins
// don't fit; a page equal to the present one returns true without an undo step.
bool TfrmKvrtDesigner::ChangePage(const RtTemplate& changed) {
  if (!MarginsFit(changed)) {
    if (tellUser) tellUser(T("MarginsDoNotFit", "The margins leave no room on the page."));
    return false;
  }
  if (changed.pageWidthMm == t_.pageWidthMm && changed.pageHeightMm == t_.pageHeightMm &&
      changed.marginLeft == t_.marginLeft && changed.marginTop == t_.marginTop &&
      changed.marginRight == t_.marginRight && changed.marginBottom == t_.marginBottom)
    return true;
  PushUndo();
  // Compared before t_ is overwritten; afterwards the sizes would be equal and the canvas would
  // keep its old extent.
  const bool resized = changed.pageWidthMm != t_.pageWidthMm || changed.pageHeightMm != t_.pageHeightMm;
  t_ = changed;
  if (resized) canvas_->Relayout();
  Touch();
  return true;
}

// A size out of range is brought to the nearest limit rather than refused, so false can come only
// from the margins. Objects keep their boxes and may end up outside a smaller page.
bool TfrmKvrtDesigner::SetPageSize(double widthMm, double heightMm) {
  RtTemplate t = t_;
  t.pageWidthMm = std::clamp(widthMm, kRtMinPageMm, kRtMaxPageMm);
  t.pageHeightMm = std::clamp(heightMm, kRtMinPageMm, kRtMaxPageMm);
  return ChangePage(t);
}

bool TfrmKvrtDesigner::SetLandscape(bool landscape) {
  // A page counts as landscape only when it is wider than tall, the same test as in ShowProperties
  // and the paper list.
  const bool now = t_.pageWidthMm > t_.pageHeightMm;
  if (now == landscape) return true;
  // The sheet turns; the margins stay at their edges.
  return SetPageSize(t_.pageHeightMm, t_.pageWidthMm);
}

// Takes millimetres and stores units; a negative margin becomes zero. All four are given at once
// because they are checked together against the page.
bool TfrmKvrtDesigner::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm) {
  RtTemplate t = t_;
  t.marginLeft = std::max(0.0, leftMm) / kRtUnitMm;
  t.marginTop = std::max(0.0, topMm) / kRtUnitMm;
  t.marginRight = std::max(0.0, rightMm) / kRtUnitMm;
  t.marginBottom = std::max(0.0, bottomMm) / kRtUnitMm;
  return ChangePage(t);
}

void TfrmKvrtDesigner::ChooseColor() {
  if (sel_ < 0 || t_.objects[size_t(sel_)].kind == RtKind::Picture || !askColor) return;
  const QColor c = askColor(QColor::fromRgba(t_.objects[size_t(sel_)].color));
  // A cancelled colour dialog returns an invalid colour, which must not reach the object.
  if (!c.isValid()) return;
  Change([&](RtObject& o) { o.color = c.rgba(); });
}

void TfrmKvrtDesigner::AddObject(RtKind kind) {
  PushUndo();
  RtObject o;
  o.kind = kind;
  // The name is chosen while the new object is not yet in the list, so it is compared only with
  // the others.
  o.name = DefaultName(t_, kind);
  // New objects come at the top left of the printable area.
  const QPointF at(t_.marginLeft + 10, t_.marginTop + 10);
  switch (kind) {
    case RtKind::Text:
      o.box = QRectF(at, QSizeF(200, 20));
      o.text = o.name;
      break;
    case RtKind::Line:
      // Zero height makes the new line horizontal; mouse and arrow keys can later give it a slope.
      o.box = QRectF(at, QSizeF(200, 0));
      break;
    default:
      o.box = QRectF(at, QSizeF(100, 100));
      break;
  }
  t_.objects.push_back(o);
  // The new object is selected at once, so the panel and the arrow keys work on it.
  sel_ = int(t_.objects.size()) - 1;
  Touch();
}

void TfrmKvrtDesigner::DeleteSelected() {
  if (sel_ < 0) return;
  PushUndo();
  t_.objects.erase(t_.objects.begin() + sel_);
  // Reset before Touch: the old index may lie past the end of the shortened list, and
  // ShowProperties would read there.
  sel_ = -1;
  Touch();
}

void TfrmKvrtDesigner::Undo() {
  if (undo_.empty()) return;
  t_ = std::move(undo_.back());
  undo_.pop_back();
  // The restored list can be shorter than the index. After adding a fourth object sel_ is 3; undo
  // brings back three objects, and the selection is dropped. An index still in range is kept, even
  // if another object now stands there.
  if (sel_ >= int(t_.objects.size())) sel_ = -1;
  canvas_->Relayout();  // the page may have had another size
  // Undo marks the template as modified too, even when it brings back the state last saved. The
  // state left behind is not kept, so an undo can't be taken back.
  Touch();
}

// Follows the same minimum sizes as dragging with the mouse, but through Change, so one key press
// is one step of undo.
void TfrmKvrtDesigner::Nudge(double dx, double dy, bool resize) {
  Change([&](RtObject& o) {
    if (resize) {
      const double minSide = o.kind == RtKind::Line ? 0.0 : kMinSize;
      o.box.setWidth(std::max(minSide, o.box.width() + dx));
      o.box.setHeight(std::max(minSide, o.box.height() + dy));
    } else {
      o.box.translate(dx, dy);
    }
  });
}

bool TfrmKvrtDesigner::ArrowKey(QKeyEvent* e) {
  double dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
  }
  // Without a selection the arrow is still reported as used, so it does not travel on to the
  // scroll area and move the page.
  if (sel_ < 0) return true;
  // Arrows move one unit, with Ctrl ten; Shift resizes instead.
  const double step = (e->modifiers() & Qt::ControlModifier) ? 10 : 1;
  // Ctrl and Shift combine: Ctrl+Right moves by 10 units, Shift+Down makes the object 1 unit
  // taller, and Ctrl+Shift+Down 10 units.
  Nudge(dx * step, dy * step, (e->modifiers() & Qt::ShiftModifier) != 0);
  return true;
}

// True means that the template has been written. For a read-only template the work goes to SaveAs,
// which clears readOnly_ before it calls back here, so the two can't call each other without end.
bool TfrmKvrtDesigner::Save() {
  if (readOnly_) return SaveAs();
  try {
    SaveTemplate(file_, t_);
  } catch (const std::exception& e) {
    const QString hint = T("SaveElsewhere", "A sablont a(z) „%1” paranccsal másik fájlba mentheti.")
                             .arg(T("SaveAs", "Save as..."));
    if (tellUser) tellUser(QString::fromUtf8(e.what()) + QStringLiteral("\n") + hint);
    return false;
  }
  // Set only after SaveTemplate has returned, so a failed write still asks about the changes at
  // closing. saved_ is not cleared by later edits: saving once and then discarding further changes
  // still counts as saved.
  modified_ = false;
  saved_ = true;
  return true;
}

bool TfrmKvrtDesigner::SaveAs() {
  const QString chosen = askSaveFile ? askSaveFile(TemplateFilter()) : QString();
  if (chosen.isEmpty()) return false;
  // The extension is settled before the folder test, so the name tested is the one that will be
  // written.
  const QString target = ChangeFileExt(chosen, QStringLiteral(".kvrt"));
  if (InResourceFolder(target)) {
    if (tellUser)
      tellUser(T("ProgramTemplate", "A program saját sablonja nem írható felül: válasszon egy másik fájlnevet!"));
    return false;
  }
  const QString previous = file_;
  const bool wasReadOnly = readOnly_;
  // Save writes to file_ and looks at readOnly_, so both must change before the call. If the write
  // fails they are put back, and the designer goes on with the former file and its caption.
  file_ = target;
  readOnly_ = false;
  if (!Save()) {
    file_ = previous;
    readOnly_ = wasReadOnly;
    return false;
  }
  ShowCaption();
  return true;
}

// Tells whether the window may close. After the answer Save the outcome of the save decides, so a
// failed write or a cancelled file dialog keeps the window open with the changes. Without a
// question function unsaved changes count as Cancel.
bool TfrmKvrtDesigner::MaybeClose() {
  if (!modified_) return true;
  switch (askSaveChanges ? askSaveChanges() : CloseAnswer::Cancel) {
    case CloseAnswer::Save: return Save();
    case CloseAnswer::Discard: return true;
    case CloseAnswer::Cancel: break;
  }
  return false;
}

// Escape and the window's close button also reach QDialog's reject, as does the toolbar's Close,
// so the question about changes is asked on all these ways out.
void TfrmKvrtDesigner::reject() {
  if (MaybeClose()) QDialog::reject();
}

TfrmKVrt::TfrmKVrt() {
  setObjectName(QStringLiteral("frmKVrt"));
  // The designer's texts come from the language library when it is there.
  LoadPrintResources();
}

TfrmKVrt::~TfrmKVrt() {
  // The application deletes the holder as its child; without this the global pointer would outlive
  // it. The comparison keeps another instance from clearing it.
  if (g_holder == this) g_holder = nullptr;
}

// The template is loaded before the designer is built, so a bad file shows just a message. exec()
// returns after the dialog closes, and designer_ points to the local object only during that time.
int TfrmKVrt::Edit(QWidget* parent, const QString& file) {
  if (file.isEmpty() || !QFileInfo(file).isFile()) return -1;
  RtTemplate t;
  try {
    t = LoadTemplate(file);
  } catch (const std::exception& e) {
    QMessageBox::critical(parent, QStringLiteral("Kovandor - Hiba"), QString::fromUtf8(e.what()));
    return -2;
  }
  savedFile_.clear();
  TfrmKvrtDesigner designer(file, std::move(t), parent);
  designer_ = &designer;
  designer.exec();
  designer_ = nullptr;
  // The name is asked from the designer at the end, because Save As may have moved the work to
  // another file than the one given.
  if (designer.Saved()) savedFile_ = designer.FileName();
  return designer.Saved() ? 1 : 0;
}

// Null until the first kvrtedit with a file name and a running application, and null again after
// the holder is destroyed.
TfrmKVrt* KvrtHolder() { return g_holder; }

}  // namespace kv

extern "C" int kvrtedit(QWidget* parent, const char* fileName) {
  // Without an application object no widget may be created and the holder would have no owner, so
  // this ends before anything is made.
  if (!fileName || !QApplication::instance()) return -1;
  if (!kv::g_holder) {
    // Lives with the application, not with any caller's window.
    kv::g_holder = new kv::TfrmKVrt;
    kv::g_holder->setParent(QApplication::instance());
  }
  return kv::g_holder->Edit(parent, QString::fromUtf8(fileName));
}

extern "C" const char* kvrtsavedfile() {
  // Static, so that the returned pointer stays valid after the call. The next call overwrites the
  // text, so a caller that needs it longer must copy it, and must not free it.
  static std::string saved;
  saved = kv::g_holder ? kv::g_holder->SavedFile().toStdString() : std::string();
  return saved.c_str();
}
