/*
 * Presents the points of a network with a state mark for each, gathers the adjustment settings and
 * runs RunKiegy2 on them. The marks live in pts_, and each tree item stores the index of its row
 * there, because sorting moves the items about. RunAdjustment passes the points, the settings and
 * a set of hooks through which the calculation shows progress, asks for a file, presents results
 * or points at a field. While it runs, busy_ blocks a second run, changes to the marks and
 * closing. An accepted result refills the list and makes Execute return true.
 */
#include "ui/tfrmkiegy2.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/naplo.h"
#include "core/options.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"
#include "ui/tfrmadjresults.h"

namespace kv {

namespace {

// The state images: off grey, given red triangle, new blue circle, preliminary green square.
QIcon StateIcon(TKiegyState s) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (s) {
    case TKiegyState::Off:
      p.setPen(QPen(Qt::gray, 2));
      p.drawLine(3, 3, 13, 13);
      p.drawLine(13, 3, 3, 13);
      break;
    case TKiegyState::Given: {
      p.setBrush(QColor(200, 30, 30));
      const QPointF tri[3] = {{8, 2}, {14, 14}, {2, 14}};
      p.drawPolygon(tri, 3);
      break;
    }
    case TKiegyState::New:
      p.setBrush(QColor(30, 80, 200));
      p.drawEllipse(3, 3, 10, 10);
      break;
    case TKiegyState::Prelim:
      p.setBrush(QColor(30, 150, 60));
      p.drawRect(3, 3, 10, 10);
      break;
  }
  return QIcon(pm);
}

// Rows sort by point number, numbers as numbers where both are.
class PointItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& o) const override {
    // An item that is not in a tree has no sort column, so the first one is used.
    const int col = treeWidget() ? treeWidget()->sortColumn() : 0;
    bool a = false, b = false;
    const double x = text(col).toDouble(&a), y = o.text(col).toDouble(&b);
    // Numeric comparison puts 9 before 10, which plain text order would reverse. Text that does
    // not parse, such as an empty coordinate, falls through to the text comparison.
    if (a && b) return x < y;
    return text(col) < o.text(col);
  }
};

// Index of the item's entry in pts_.Rows. The position in the view cannot serve for this, since it
// changes with the sort order.
constexpr int kRowRole = Qt::UserRole + 1;

// Wait cursor for the life of the scope: every way out of a run puts the default back.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmKiegy2::TfrmKiegy2(TKoordList& koord, TOptions& options, TNaplo& log, const TJkv& codes,
                       int32_t workspaceVetulet, QWidget* parent)
    : QDialog(parent), koord_(koord), options_(options), log_(log), codes_(codes), workspaceVetulet_(workspaceVetulet) {
  setObjectName(QStringLiteral("frmKiegy2"));
  setWindowTitle(QStringLiteral("Hálózat kiegyenlítés"));
  resize(720, 520);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  toolbar = new QToolBar(QStringLiteral("Hálózat kiegyenlítés"));
  toolbar->setObjectName(QStringLiteral("tbKiegy"));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto act = [this](const char* name, const QString& caption, const QString& hint, const QKeySequence& key) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    // Without a hint the caption serves as the tooltip, while the status tip stays empty.
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    // Bare letters such as A and K serve as shortcuts, so they are limited to this dialog and its
    // child widgets.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context is judged by the widget that owns the action. For tbiSelectAll, which
    // is in neither the toolbar nor the menu, this is the one place that makes its key work.
    addAction(a);
    return a;
  };
  tbiFix = act("tbiFix", QStringLiteral("Adott pont"), QStringLiteral("Megjelölés adott pontként"), QKeySequence(Qt::Key_A));
  tbiNew = act("tbiNew", QStringLiteral("Új pont"), QStringLiteral("Megjelölés új pontként"), QKeySequence(Qt::Key_U));
  tbiPrev = act("tbiPrev", QStringLiteral("Előzetes"), QStringLiteral("Megjellés előzetes pontként"), QKeySequence(Qt::Key_E));
  tbiOff = act("tbiOff", QStringLiteral("Kivett"), QStringLiteral("Megjelölés kivett pontként"), QKeySequence(Qt::Key_Delete));
  tbiAdj = act("tbiAdj", QStringLiteral("Kiegyenlítés"), QStringLiteral("Hálózat kiegyenlítés"), QKeySequence(Qt::Key_K));
  tbiSave = act("tbiSave", QStringLiteral("Mentés"), QStringLiteral("Hálózat mentése GNU Gama formátumba"), {});
  tbiExit = act("tbiExit", QStringLiteral("Kilépés"), {}, QKeySequence(Qt::Key_Escape));
  tbiSelectAll = act("tbiSelectAll", QStringLiteral("Mind"), {}, QKeySequence(Qt::CTRL | Qt::Key_A));
  tbiFix->setIcon(StateIcon(TKiegyState::Given));
  tbiNew->setIcon(StateIcon(TKiegyState::New));
  tbiPrev->setIcon(StateIcon(TKiegyState::Prelim));
  tbiOff->setIcon(StateIcon(TKiegyState::Off));
  for (QAction* a : {tbiFix, tbiNew, tbiPrev, tbiOff}) toolbar->addAction(a);
  toolbar->addSeparator();
  toolbar->addAction(tbiAdj);
  toolbar->addAction(tbiSave);
  toolbar->addSeparator();
  toolbar->addAction(tbiExit);
  lay->addWidget(toolbar);

  pages = new QTabWidget;
  pages->setObjectName(QStringLiteral("pages"));
  lvKiegy = new QTreeWidget;
  lvKiegy->setObjectName(QStringLiteral("lvKiegy"));
  lvKiegy->setRootIsDecorated(false);
  lvKiegy->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvKiegy->setHeaderLabels({QStringLiteral("Psz"), QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("Z"),
                            QStringLiteral("Forrás")});
  lvKiegy->setSortingEnabled(true);
  lvKiegy->sortByColumn(0, Qt::AscendingOrder);
  lvKiegy->setContextMenuPolicy(Qt::CustomContextMenu);
  lvKiegy->header()->resizeSection(0, 140);
  lvKiegy->header()->resizeSection(1, 110);
  lvKiegy->header()->resizeSection(2, 110);
  lvKiegy->header()->resizeSection(3, 80);
  pages->addTab(lvKiegy, QStringLiteral("Hálózat összeállítása"));

  auto* set = new QWidget;
  set->setObjectName(QStringLiteral("tsSettings"));
  auto* sl = new QGridLayout(set);
  auto* gType = new QGroupBox(QStringLiteral(" Hálózat típusa "));
  auto* tl = new QHBoxLayout(gType);
  tl->addWidget(new QLabel(QStringLiteral("Dimenzió:")));
  // Radio buttons exclude one another among those with the same parent, so the dimension and the
  // measurement choice need separate group boxes.
  rb2D = new QRadioButton(QStringLiteral("2D"));
  rb3D = new QRadioButton(QStringLiteral("3D"));
  rb2D->setChecked(true);
  tl->addWidget(rb2D);
  tl->addWidget(rb3D);
  tl->addStretch();
  auto* gMeas = new QGroupBox(QStringLiteral(" Felhasznált mérések "));
  auto* ml = new QVBoxLayout(gMeas);
  rbDirAndDist = new QRadioButton(QStringLiteral("Irány és távmérések"));
  rbDirOnly = new QRadioButton(QStringLiteral("Csak iránymérések"));
  rbDistOnly = new QRadioButton(QStringLiteral("Csak távmérések"));
  rbDirAndDist->setChecked(true);
  ml->addWidget(rbDirAndDist);
  ml->addWidget(rbDirOnly);
  ml->addWidget(rbDistOnly);
  cbAddExcluded = new QCheckBox(QStringLiteral("A kizárt irányok bevonása a kiegyenlítésbe"));
  ml->addWidget(cbAddExcluded);
  auto* gDev = new QGroupBox(QStringLiteral(" Középhibák "));
  auto* dl = new QGridLayout(gDev);
  // Defaults are given as text and stay text until they reach the calculation; the key filter
  // limits typing to numeric input.
  auto edit = [](const char* name, const char* text) {
    auto* e = new QLineEdit(QString::fromUtf8(text));
    e->setObjectName(QString::fromLatin1(name));
    InstallNumericKeyFilter(e);
    return e;
  };
  edtSigmaApr = edit("edtSigmaApr", "10");
  edtConfPr = edit("edtConfPr", "95");
  edtTolAbs = edit("edtTolAbs", "1000");
  edtDistStdev = edit("edtDistStdev", "5");
  edtDirStdev = edit("edtDirStdev", "10");
  cmbSigmaAct = new QComboBox;
  cmbSigmaAct->setObjectName(QStringLiteral("cmbSigmaAct"));
  cmbSigmaAct->addItems({QStringLiteral("apriori"), QStringLiteral("aposteriori")});
  cbDistStdev = new QCheckBox(QStringLiteral("Távmérés középhibája:"));
  cbDistStdev->setChecked(true);
  cbDirStdev = new QCheckBox(QStringLiteral("Iránymérés középhibája:"));
  cbDirStdev->setChecked(true);
  int r = 0;
  // Adds one line to the grid and advances r, which is captured by reference, so the order of the
  // calls is the order on screen. A null unit leaves the third column empty.
  auto rowOf = [&](QWidget* label, QWidget* field, const char* unit) {
    dl->addWidget(label, r, 0);
    dl->addWidget(field, r, 1);
    if (unit) dl->addWidget(new QLabel(QString::fromUtf8(unit)), r, 2);
    ++r;
  };
  rowOf(new QLabel(QStringLiteral("Előzetes középhiba:")), edtSigmaApr, "mm v. mp");
  rowOf(new QLabel(QStringLiteral("Megbízhatóság statisztika:")), edtConfPr, "%");
  rowOf(new QLabel(QStringLiteral("Hibahatár:")), edtTolAbs, "mm");
  rowOf(new QLabel(QStringLiteral("Középhiba típusa:")), cmbSigmaAct, nullptr);
  rowOf(cbDistStdev, edtDistStdev, "mm");
  rowOf(cbDirStdev, edtDirStdev, "mp");
  auto* gLog = new QGroupBox(QStringLiteral(" Naplózás "));
  auto* ll = new QVBoxLayout(gLog);
  auto* tr = new QHBoxLayout;
  tr->addWidget(new QLabel(QStringLiteral("Fejléc:")));
  edtTitle = new QLineEdit(QStringLiteral("Hálózat kiegyenlítés"));
  edtTitle->setObjectName(QStringLiteral("edtTitle"));
  edtTitle->setMaxLength(80);
  tr->addWidget(edtTitle);
  ll->addLayout(tr);
  // The log options all start switched on.
  auto check = [&](const char* name, const char* text) {
    auto* c = new QCheckBox(QString::fromUtf8(text));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(true);
    ll->addWidget(c);
    return c;
  };
  cbNps = check("cbNps", "Hálózat jellemzői");
  cbCRD = check("cbCRD", "Koordiáták");
  cbORI = check("cbORI", "Kiegyenlített tájékozások");
  cbOBS = check("cbOBS", "Kiegyenlített mérési eredmények");
  cbErrEll = check("cbErrEll", "Hibaellipszisek paraméterei");
  auto* gOther = new QGroupBox(QStringLiteral(" Egyéb "));
  auto* ol = new QHBoxLayout(gOther);
  ol->addWidget(new QLabel(QStringLiteral("Algoritmus:")));
  cmbAlgorithm = new QComboBox;
  cmbAlgorithm->setObjectName(QStringLiteral("cmbAlgorithm"));
  // The position of an entry is what Settings passes on, so inserting or reordering entries
  // changes the algorithm that gets selected.
  cmbAlgorithm->addItems({QStringLiteral("Egyszerű érték dekompozíció"), QStringLiteral("Gram-Schmidt otrogonalizáció"),
                          QStringLiteral("Cholesky dekompozíció"), QStringLiteral("Burkológörbe")});
  cmbAlgorithm->setCurrentIndex(3);
  ol->addWidget(cmbAlgorithm, 1);
  sl->addWidget(gType, 0, 0);
  sl->addWidget(gMeas, 1, 0);
  sl->addWidget(gOther, 2, 0);
  sl->addWidget(gDev, 0, 1, 2, 1);
  sl->addWidget(gLog, 2, 1, 2, 1);
  // The last row takes up the spare height and keeps the groups at the top.
  sl->setRowStretch(3, 1);
  pages->addTab(set, QStringLiteral("Beállítások"));
  lay->addWidget(pages, 1);

  sbKiegy = new QStatusBar;
  sbKiegy->setObjectName(QStringLiteral("sbKiegy"));
  sbKiegy->setSizeGripEnabled(false);
  panel0 = new QLabel;
  panel0->setObjectName(QStringLiteral("panel0"));
  panel0->setMinimumWidth(300);
  panel1 = new QLabel;
  panel1->setObjectName(QStringLiteral("panel1"));
  panel1->setMinimumWidth(300);
  sbKiegy->addWidget(panel0);
  sbKiegy->addWidget(panel1, 1);
  lay->addWidget(sbKiegy);

  auto* popup = new QMenu(this);
  for (QAction* a : {tbiFix, tbiNew, tbiPrev, tbiOff}) popup->addAction(a);
  popup->addSeparator();
  popup->addAction(tbiAdj);
  popup->addAction(tbiSave);
  popup->addSeparator();
  popup->addAction(tbiExit);
  connect(lvKiegy, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& pos) { popup->popup(lvKiegy->viewport()->mapToGlobal(pos)); });
  connect(lvKiegy, &QTreeWidget::itemDoubleClicked, this, [this] { lvKiegyDblClick(); });
  connect(tbiFix, &QAction::triggered, this, [this] { SetSelectedState(TKiegyState::Given); });
  connect(tbiNew, &QAction::triggered, this, [this] { SetSelectedState(TKiegyState::New); });
  connect(tbiPrev, &QAction::triggered, this, [this] { SetSelectedState(TKiegyState::Prelim); });
  connect(tbiOff, &QAction::triggered, this, [this] { SetSelectedState(TKiegyState::Off); });
  // Adjusting and saving share one path and differ in the flag alone, so the busy check covers
  // both.
  connect(tbiAdj, &QAction::triggered, this, [this] { RunAdjustment(false); });
  connect(tbiSave, &QAction::triggered, this, [this] { RunAdjustment(true); });
  connect(tbiExit, &QAction::triggered, this, [this] { close(); });
  connect(tbiSelectAll, &QAction::triggered, this, [this] { lvKiegy->selectAll(); });
}

// Resets the outcome of an earlier use before showing the window, so one dialog object can serve
// several records. Clearing filled_ makes the next show event rebuild the list for the new record.
// The return value tells whether an adjustment was accepted while the window was open, however it
// was closed.
bool TfrmKiegy2::Execute(const TJkv& rec, int32_t vetulet) {
  rec_ = rec;
  vetulet_ = vetulet;
  result_ = false;
  filled_ = false;
  exec();
  return result_;
}

// Assembled anew at each call, so it reflects the record and the vetulet_ value last given to
// Execute.
TKiegyEnv TfrmKiegy2::Env() const {
  return TKiegyEnv{rec_, codes_, koord_, options_, log_, vetulet_, workspaceVetulet_, {}};
}

// The list is filled once when the window first shows and after an accepted adjustment, so the
// marks survive the message boxes and a rejected result.
void TfrmKiegy2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!filled_) {
    filled_ = true;
    FillPointList();
  }
}

void TfrmKiegy2::FillPointList() {
  // Sorting is off during the fill, so the items are not rearranged while they are being added.
  lvKiegy->setSortingEnabled(false);
  lvKiegy->clear();
  // The rows are replaced together with their states, so marks set by hand last until the next
  // fill.
  pts_ = FillKiegyPoints(Env());
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(pts_.Rows.size()));
  for (size_t i = 0; i < pts_.Rows.size(); ++i) {
    const TKiegyRow& r = pts_.Rows[i];
    auto* it = new PointItem;
    it->setText(0, Q(r.Psz));
    // A point missing from the coordinate list gets its number and icon, and its other columns
    // stay blank.
    if (r.InList) {
      it->setText(1, QString::asprintf("%0.3f", r.P.Y));
      it->setText(2, QString::asprintf("%0.3f", r.P.X));
      it->setText(3, QString::asprintf("%0.3f", r.P.Z));
      it->setText(4, Q(r.Forras));
    }
    // Ties the item to its row before sorting separates the two orders.
    it->setData(0, kRowRole, static_cast<int>(i));
    it->setIcon(0, StateIcon(r.State));
    items.push_back(it);
  }
  lvKiegy->addTopLevelItems(items);
  lvKiegy->setSortingEnabled(true);
  lvKiegy->sortByColumn(0, Qt::AscendingOrder);
  UpdateStatus();
}

// The panel does not follow pts_ by itself, so this has to be called after each change of states.
void TfrmKiegy2::UpdateStatus() {
  panel0->setText(QStringLiteral("Adott: %1 | Új: %2 | Előzetes: %3 | Kivett: %4 | Össz: %5")
                      .arg(CountGiven())
                      .arg(CountNew())
                      .arg(CountPreliminary())
                      .arg(CountOff())
                      .arg(pts_.Rows.size()));
}

TKiegyState TfrmKiegy2::GetPointState(const std::string& psz) const {
  const int i = pts_.IndexOfPoint(psz);
  // An unknown point number counts as switched off instead of being an error.
  return i < 0 ? TKiegyState::Off : pts_.Rows[static_cast<size_t>(i)].State;
}

// Changes the stored state alone; the icon and the counts are left to the caller, as in
// SetSelectedState. The row is an index into pts_.Rows and is not checked.
void TfrmKiegy2::SetRowState(int row, TKiegyState s) {
  pts_.Rows[static_cast<size_t>(row)].State = s;
}

void TfrmKiegy2::reject() {
  // QDialog routes both Escape and closing the window through reject, so this one test keeps the
  // dialog open during a run, also when tbiExit calls close.
  if (busy_) return;
  QDialog::reject();
}

void TfrmKiegy2::SetSelectedState(TKiegyState s) {
  // The calculation is working with pts_ during a run, so the marks must not change under it.
  if (busy_) return;
  for (QTreeWidgetItem* it : lvKiegy->selectedItems()) {
    SetRowState(it->data(0, kRowRole).toInt(), s);
    it->setIcon(0, StateIcon(s));
  }
  // Once after the loop is enough, since the counts concern the whole list.
  UpdateStatus();
}

void TfrmKiegy2::lvKiegyDblClick() {
  const QList<QTreeWidgetItem*> sel = lvKiegy->selectedItems();
  if (sel.isEmpty()) return;
  // The first selected item decides for all of them, so a mixed selection ends up in one common
  // state.
  const TKiegyState first = pts_.Rows[static_cast<size_t>(sel.first()->data(0, kRowRole).toInt())].State;
  // Indexed by the numeric value of the present state: value 0 leads to Given, value 1 to New. The
  // table therefore depends on the order of the enumerators, and an added state would need an
  // entry of its own.
  static const TKiegyState next[4] = {TKiegyState::Given, TKiegyState::New, TKiegyState::Prelim, TKiegyState::Off};
  SetSelectedState(next[static_cast<int>(first)]);
}

// Takes a snapshot of the settings page. The numeric fields are passed as typed, without
// conversion or checking; a field that is refused later comes back through the FocusField hook.
TKiegySettings TfrmKiegy2::Settings() const {
  TKiegySettings s;
  s.Is3D = rb3D->isChecked();
  // Gives 1 for directions only, 2 for distances only and 0 for both kinds together.
  s.Measurements = rbDirOnly->isChecked() ? 1 : (rbDistOnly->isChecked() ? 2 : 0);
  s.AddExcluded = cbAddExcluded->isChecked();
  s.SigmaApr = edtSigmaApr->text().toStdString();
  s.ConfPr = edtConfPr->text().toStdString();
  s.TolAbs = edtTolAbs->text().toStdString();
  // The visible text itself is the value passed on, so rewording or translating these combo
  // entries would change the data.
  s.SigmaAct = cmbSigmaAct->currentText().toStdString();
  s.DistStdevOn = cbDistStdev->isChecked();
  s.DistStdev = edtDistStdev->text().toStdString();
  s.DirStdevOn = cbDirStdev->isChecked();
  s.DirStdev = edtDirStdev->text().toStdString();
  s.Title = edtTitle->text().toStdString();
  s.Nps = cbNps->isChecked();
  s.Crd = cbCRD->isChecked();
  s.Ori = cbORI->isChecked();
  s.Obs = cbOBS->isChecked();
  s.ErrEll = cbErrEll->isChecked();
  s.Algorithm = cmbAlgorithm->currentIndex();
  return s;
}

bool TfrmKiegy2::CheckNetwork() {
  const std::string refusal = CheckKiegyNetwork(Env(), pts_, rb3D->isChecked());
  // An empty text means no objection; anything else is the message for the user.
  if (refusal.empty()) return true;
  MsgError(refusal);
  return false;
}

void TfrmKiegy2::RunAdjustment(bool saveOnly) {
  // the run pumps the events while it shows its progress: a second run, a change of the marks
  // or the window closing under it wait until it ends
  if (busy_) return;
  busy_ = true;
  // Clears the flag on each way out, including an exception; without it one failed run would leave
  // the dialog locked.
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{busy_};
  TKiegyRunHooks hooks;
  hooks.Step = [this](const std::string& t) {
    panel1->setText(Q(t));
    // Draws the label at once, since a long calculation may not return to the event loop soon
    // enough for a normal update.
    panel1->repaint();
  };
  hooks.ChooseSaveFile = [](std::string& file) {
    FileDialogRequest rq;
    rq.title = "Hálózat mentése";
    rq.filter = "GNU Gama XML fájlok (*.gkf)|*.gkf";
    rq.defaultExt = ".gkf";
    rq.folder = Options.WorkspaceDir;
    rq.overwritePrompt = true;
    return RunFileSaveDialog(rq, file);
  };
  // Notes and notice are parked in local variables until the result window is created in Accept,
  // so they have to arrive before that hook is called. The hooks refer to these locals and must
  // not be kept beyond this call.
  std::vector<std::string> notes;
  hooks.Notes = [&notes](const std::vector<std::string>& n) { notes = n; };
  std::string notice;
  // Stays true unless a notice says otherwise, so a run without one can be accepted.
  bool acceptable = true;
  hooks.Notice = [&](const std::string& text, bool acc) {
    notice = text;
    acceptable = acc;
  };
  hooks.Accept = [&, this](const TKoords& p, const TYXZArray& s) {
    // When set, this callback takes the place of the result window, and its answer is returned as
    // it is, without the acceptable flag.
    if (showResults) return showResults(p, s);
    TfrmAdjResults frm(koord_, workspaceVetulet_, codes_, options_, this);
    frm.SetNotes(notes);
    frm.SetNotice(notice, acceptable);
    // The window is shown in either case, but a result marked as not acceptable is refused even if
    // the user confirms it: true from the window and false from the flag give false.
    return frm.ShowResults(p, s) && acceptable;
  };
  hooks.FocusField = [this](TKiegyField f) {
    QLineEdit* e = nullptr;
    switch (f) {
      case TKiegyField::SigmaApr: e = edtSigmaApr; break;
      case TKiegyField::ConfPr: e = edtConfPr; break;
      case TKiegyField::TolAbs: e = edtTolAbs; break;
      case TKiegyField::DistStdev: e = edtDistStdev; break;
      case TKiegyField::DirStdev: e = edtDirStdev; break;
      case TKiegyField::None: break;
    }
    // TKiegyField::None names no field, and the current page and focus stay as they are.
    if (!e) return;
    // The settings page has to come forward first, because a field on a hidden page cannot take
    // the focus. Index 1 is the second tab added in the constructor.
    pages->setCurrentIndex(1);
    e->selectAll();
    e->setFocus();
  };
  TKiegyOutcome out;
  {
    // The inner block ends the wait cursor as soon as the calculation returns, before the list is
    // filled again.
    WaitCursor wait;
    out = RunKiegy2(Env(), pts_, Settings(), saveOnly, hooks);
  }
  // Any other outcome leaves the list and the marks alone, so the user can adjust them and try
  // again. result_ is not cleared by a later run: one accepted run followed by a rejected one
  // still makes Execute return true.
  if (out == TKiegyOutcome::Accepted) {
    FillPointList();
    result_ = true;
    panel1->setText(QStringLiteral("Kész"));
  }
}

void ExecuteKiegy2(QWidget* parent) {
  // Binds the dialog to the program's global objects; the global record serves both as the source
  // of codes and as the record to adjust.
  TfrmKiegy2 frm(KoordList, Options, Naplo(), Jkv, Munkater.Vetulet, parent ? parent : ActiveParent());
  frm.Execute(Jkv, Munkater.Vetulet);
}

}  // namespace kv
