#include "ui/tfrmkoordjk3.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/datetime.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kjprint.h"
#include "core/kvkj.h"
#include "core/kvkjsort.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "core/options.h"
#include "platform/acadpntdraw.h"
#include "ui/columnwidths.h"
#include "ui/edithelpers.h"
#include "ui/printtextlist.h"
#include "ui/eventpump.h"
#include "ui/startup.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmkjacpntdrawopt.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmkoordpszcsere3.h"

namespace kv {

namespace {

QString Q8(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kSection = "KJ_Options";
constexpr const char* kToolbarSection = "KJ_Toolbars";
constexpr int kColumns = 13;
constexpr int kIdColumn = 12;
const char* const kHeaders[kColumns] = {"",    "Pontszám", "Y",   "X",    "Z",    "Kód/Jel", "Vetület",
                                        "Forrás", "Dátum", "Mjk", "Szjk", "Epsz", "ID"};

QPixmap KindPixmap(bool base) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  if (base) {
    p.setBrush(QColor(0xd0, 0x20, 0x20));
    const QPointF tri[3] = {{7, 1.5}, {12.5, 12}, {1.5, 12}};
    p.drawPolygon(tri, 3);
  } else {
    p.setBrush(QColor(0x20, 0x60, 0xd0));
    p.drawEllipse(QPointF(7, 7), 4, 4);
  }
  return pm;
}

// Paints the kind picture of column 0 in the middle of its cell.
class KindDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
    o.icon = QIcon();
    o.features &= ~QStyleOptionViewItem::HasDecoration;
    o.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
    if (!pm.isNull())
      painter->drawPixmap(option.rect.center() - QPoint(pm.width() / 2, pm.height() / 2), pm);
  }
};

}  // namespace

// The grid's rows: indexes into the working copy, in the order shown. Cells are formatted when
// they are painted, so a list of any length costs one integer per row.
class TKoordGridModel : public QAbstractTableModel {
 public:
  TKoordGridModel(const TKoords& points, QObject* parent)
      : QAbstractTableModel(parent), points_(points), base_(KindPixmap(true)), detail_(KindPixmap(false)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }

  int32_t Index(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
  }
  const std::vector<int32_t>& Rows() const { return rows_; }

  // A cell's text in UTF-8: what the search compares, without a QString for each row.
  std::string Utf8Text(int row, int col) const {
    const int32_t i = Index(row);
    if (i < 0 || i >= static_cast<int32_t>(points_.size())) return {};
    return Utf8Text(points_[static_cast<size_t>(i)], i, col);
  }
  std::string Utf8Text(const TKoord& p, int32_t i, int col) const {
    switch (col) {
      case 1: return p.Psz;
      case 2: return RealToText(0, decimals_, p.Y);
      case 3: return RealToText(0, decimals_, p.X);
      case 4: return RealToText(0, decimals_, p.Z);
      case 5: return p.Jel;
      case 6: return VetuletName(p.Vetulet);
      case 7: return p.Forras < KrdSrcNames.size() ? std::string(KrdSrcNames[p.Forras]) : std::string("?");
      case 8: return FormatShortDate(p.Datum);
      case 9: return p.Mjk;
      case 10: return p.Szjk;
      case 11: return p.ErPsz;
      case kIdColumn: return std::to_string(i);
      default: return {};
    }
  }
  QString Text(int row, int col) const { return Q8(Utf8Text(row, col)); }

  // The first row whose cell in col begins with upperPrefix (upper-cased as the cell is), -1 for
  // none. The rows near the top are tried one by one; past them the points are tested in their
  // own order, one pass through memory rather than a jump for each row, and the rows then only
  // look up what the pass found.
  int FirstRowStartingWith(int col, std::string_view upperPrefix) const {
    const int rows = rowCount();
    constexpr int kFirst = 4096;
    for (int row = 0; row < rows && row < kFirst; ++row) {
      const int32_t i = Index(row);
      if (i >= 0 && i < static_cast<int32_t>(points_.size()) &&
          StartsWith(points_[static_cast<size_t>(i)], i, col, upperPrefix))
        return row;
    }
    if (rows <= kFirst) return -1;
    std::vector<uint8_t> hit(points_.size(), 0);
    bool any = false;
    for (size_t i = 0; i < points_.size(); ++i)
      if (StartsWith(points_[i], static_cast<int32_t>(i), col, upperPrefix)) hit[i] = 1, any = true;
    if (!any) return -1;
    for (int row = kFirst; row < rows; ++row) {
      const int32_t i = Index(row);
      if (i >= 0 && i < static_cast<int32_t>(points_.size()) && hit[static_cast<size_t>(i)]) return row;
    }
    return -1;
  }

  // The search's test of one cell: the text columns straight from the point, the others as shown.
  bool StartsWith(const TKoord& p, int32_t i, int col, std::string_view upperPrefix) const {
    switch (col) {
      case 1: return UpperStartsWith(p.Psz, upperPrefix);
      case 5: return UpperStartsWith(p.Jel, upperPrefix);
      case 9: return UpperStartsWith(p.Mjk, upperPrefix);
      case 10: return UpperStartsWith(p.Szjk, upperPrefix);
      case 11: return UpperStartsWith(p.ErPsz, upperPrefix);
      default: return UpperStartsWith(Utf8Text(p, i, col), upperPrefix);
    }
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    if (role == Qt::DecorationRole && index.column() == 0) {
      const int32_t i = Index(index.row());
      if (i < 0 || i >= static_cast<int32_t>(points_.size())) return {};
      return points_[static_cast<size_t>(i)].Apt != 0 ? base_ : detail_;
    }
    if (role == Qt::TextAlignmentRole) {
      const int c = index.column();
      if (c >= 2 && c <= 4) return int(Qt::AlignRight | Qt::AlignVCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
      return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, o, role);
  }

  void SetDecimals(int d) { decimals_ = d; }

  // New rows (refresh), kept in the current sort order.
  void SetRows(std::vector<int32_t> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    SortRows();
    endResetModel();
  }

  // The order of the points by number, from the list they were copied from, for as long as no
  // number of theirs changes (null then): rows by number, as the window opens, take it instead
  // of a sort.
  void SetNumberOrder(std::shared_ptr<const std::vector<int32_t>> order) { byNumber_ = std::move(order); }
  const std::shared_ptr<const std::vector<int32_t>>& NumberOrder() const { return byNumber_; }

  void sort(int column, Qt::SortOrder order) override {
    sortColumn_ = column;
    order_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int32_t> before;
    before.reserve(static_cast<size_t>(persistent.size()));
    for (const QModelIndex& p : persistent) before.push_back(Index(p.row()));
    SortRows();
    // Where each index went, for the persistent indexes (the current cell, the selection's
    // corners): one array over the points, not a node for each row.
    if (!persistent.isEmpty()) {
      std::vector<int32_t> rowOf(points_.size(), -1);
      for (size_t r = rows_.size(); r-- > 0;) {
        const int32_t i = rows_[r];
        if (i >= 0 && static_cast<size_t>(i) < rowOf.size()) rowOf[static_cast<size_t>(i)] = static_cast<int32_t>(r);
      }
      QModelIndexList after;
      for (qsizetype k = 0; k < persistent.size(); ++k) {
        const int32_t i = before[static_cast<size_t>(k)];
        const int32_t r = i >= 0 && static_cast<size_t>(i) < rowOf.size() ? rowOf[static_cast<size_t>(i)] : -1;
        after.push_back(r < 0 ? QModelIndex() : index(r, persistent[k].column()));
      }
      changePersistentIndexList(persistent, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }
  int SortColumn() const { return sortColumn_; }

  void InsertRow(int row, int32_t index) {
    row = std::clamp(row, 0, static_cast<int>(rows_.size()));
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, index);
    endInsertRows();
  }
  void RowChanged(int row) { emit dataChanged(this->index(row, 0), this->index(row, kColumns - 1)); }

 private:
  void SortRows() {
    if (sortColumn_ == 1 && order_ == Qt::AscendingOrder && byNumber_ && byNumber_->size() == points_.size()) {
      std::vector<uint8_t> shown(points_.size(), 0);
      for (const int32_t i : rows_) shown[static_cast<size_t>(i)] = 1;
      rows_.clear();
      for (const int32_t i : *byNumber_)
        if (shown[static_cast<size_t>(i)]) rows_.push_back(i);
      return;
    }
    if (sortColumn_ >= 0 && sortColumn_ < kIdColumn)
      SortPointRows(points_, rows_, static_cast<TKoordSortField>(sortColumn_), order_ == Qt::DescendingOrder);
    else
      std::sort(rows_.begin(), rows_.end());  // the record's own order
  }

  const TKoords& points_;
  std::vector<int32_t> rows_;
  std::shared_ptr<const std::vector<int32_t>> byNumber_;
  int decimals_ = 3;
  int sortColumn_ = 1;
  Qt::SortOrder order_ = Qt::AscendingOrder;
  QPixmap base_, detail_;
};

// ---------------------------------------------------------------------------------------------

TfrmKoordJk3::TfrmKoordJk3(QWidget* owner, TKoordList* list) : QDialog(owner), list_(list ? list : &KoordList) {
  setObjectName("frmKoordJk3");
  setWindowTitle("Koordináta jegyzék");
  setSizeGripEnabled(true);

  frame = new QMainWindow(this);
  frame->setWindowFlags(Qt::Widget);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frame);

  model_ = new TKoordGridModel(Points, this);
  sgPoints = new QTableView(frame);
  sgPoints->setObjectName("sgPoints");
  sgPoints->setModel(model_);
  sgPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgPoints->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sgPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgPoints->setAlternatingRowColors(true);
  sgPoints->setWordWrap(false);
  sgPoints->setItemDelegateForColumn(0, new KindDelegate(sgPoints));
  sgPoints->verticalHeader()->hide();
  sgPoints->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgPoints->verticalHeader()->setDefaultSectionSize(21);
  sgPoints->horizontalHeader()->setDefaultSectionSize(75);
  sgPoints->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sgPoints->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
  sgPoints->setSortingEnabled(true);
  sgPoints->setColumnWidth(0, 24);
  widths_ = new TColumnWidths(sgPoints->horizontalHeader(), "KoordJk");
  sgPoints->setContextMenuPolicy(Qt::CustomContextMenu);
  frame->setCentralWidget(sgPoints);

  // Filters
  tbFilter = new QToolBar("Pont filter", frame);
  tbFilter->setObjectName("tbFilter");
  tcApt = new QComboBox(tbFilter);
  tcApt->setObjectName("tcApt");
  tcApt->addItems({"--Mind--", "Alappont", "Részletpont"});
  tcVet = new QComboBox(tbFilter);
  tcVet->setObjectName("tcVet");
  tcVet->addItem("--Mind--");
  for (const std::string& v : VetuletNames) tcVet->addItem(Q8(v));
  tcSrc = new QComboBox(tbFilter);
  tcSrc->setObjectName("tcSrc");
  cbDatum = new QCheckBox("Dátum:", tbFilter);
  cbDatum->setObjectName("cbDatum");
  cbDatum->setToolTip("Szűrés dátum szerint");
  dtpKezd = new QDateTimeEdit(tbFilter);
  dtpKezd->setObjectName("dtpKezd");
  dtpKezd->setToolTip("Kezdő dátum");
  dtpZar = new QDateTimeEdit(tbFilter);
  dtpZar->setObjectName("dtpZar");
  dtpZar->setToolTip("Záró dátum");
  for (QDateTimeEdit* d : {dtpKezd, dtpZar}) {
    d->setDisplayFormat("yyyy.MM.dd.");
    d->setCalendarPopup(true);
  }
  tbFilter->addWidget(new QLabel("Rendűség:", tbFilter));
  tbFilter->addWidget(tcApt);
  tbFilter->addWidget(new QLabel("Vetület:", tbFilter));
  tbFilter->addWidget(tcVet);
  tbFilter->addWidget(new QLabel("Forrás:", tbFilter));
  tbFilter->addWidget(tcSrc);
  tbFilter->addWidget(cbDatum);
  tbFilter->addWidget(dtpKezd);
  tbFilter->addWidget(new QLabel("-tól", tbFilter));
  tbFilter->addWidget(dtpZar);
  tbFilter->addWidget(new QLabel("-ig", tbFilter));
  frame->addToolBar(Qt::TopToolBarArea, tbFilter);

  // Commands
  tbModify = new QToolBar("Módosítás", frame);
  tbModify->setObjectName("tbModify");
  tbModify->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pmGrid = new QMenu(this);
  auto command = [&](const char* name, const char* text, const QKeySequence& key, const char* hint,
                     void (TfrmKoordJk3::*fn)(), bool gridOnly) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(name);
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
    if (!key.isEmpty()) a->setShortcut(key);
    // Keys that change or take the list work only in the grid, so typing in the search box or
    // a filter never deletes or copies points.
    a->setShortcutContext(gridOnly ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
    if (fn) connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    tbModify->addAction(a);
    pmGrid->addAction(a);
    if (gridOnly) sgPoints->addAction(a);
    else addAction(a);
    return a;
  };
  actEdit = command("actEdit", "Módosít", Qt::Key_F2, "A kijelölt pont(ok) módosítása", &TfrmKoordJk3::EditSelected,
                    false);
  actNew = command("actNew", "Új pont", Qt::Key_Insert, "Új pont bevitele a koordináta jegyzékbe",
                   &TfrmKoordJk3::NewPoint, false);
  actPrint = command("actPrint", "Nyomtat", QKeySequence("Ctrl+P"), "A kijelölt pont(ok) nyomtatása",
                     &TfrmKoordJk3::PrintSelected, false);
  actGrafika = command("actGrafika", "Grafika", QKeySequence("Ctrl+G"), "Pontra ugrás a Grafika ablakban",
                       &TfrmKoordJk3::JumpToPlanView, false);
  actAcad = command("actAcad", "AutoCAD®", {}, "Kijelölt pontok rajzolása az aktív AutoCAD® rajzba",
                    &TfrmKoordJk3::DrawIntoAcad, false);
  actSzjk = command("actSzjk", "Számítási jkv. oldalszám", QKeySequence("Ctrl+S"),
                    "A Napló tartalmából kigyűjti a kijelölt pont(ok) számítási jegyzőkönyvbeli oldalszámát",
                    &TfrmKoordJk3::SearchLogPages, false);
  actCopy = command("actCopy", "Másolás vágólapra", QKeySequence("Ctrl+C"),
                    "A kijelölt pontok adatainak másolása a vágólapra", &TfrmKoordJk3::CopySelected, true);
  actDelete = command("actDelete", "Töröl...", Qt::Key_Delete, "A kijelölt pont(ok) törlése a koordináta jegyzékből",
                      &TfrmKoordJk3::DeleteSelected, true);
  actSelectAll = command("actSelectAll", "Mindent kijelöl", QKeySequence("Ctrl+A"), "Az összes pont kijelölése",
                         &TfrmKoordJk3::SelectAll, true);
  frame->addToolBar(Qt::TopToolBarArea, tbModify);

  tbId = new QToolBar("ID", frame);
  tbId->setObjectName("tbId");
  actIdPlus = tbId->addAction("ID+", this, [this] { sgPoints->setColumnHidden(kIdColumn, false); });
  actIdMinus = tbId->addAction("ID-", this, [this] { sgPoints->setColumnHidden(kIdColumn, true); });
  frame->addToolBar(Qt::TopToolBarArea, tbId);

  frame->addToolBarBreak(Qt::TopToolBarArea);
  tbSearch = new QToolBar("Keresés", frame);
  tbSearch->setObjectName("tbSearch");
  edtSearch = new QLineEdit(tbSearch);
  edtSearch->setObjectName("edtSearch");
  edtSearch->setToolTip("Adja meg a pontszámot");
  MakeUpperCaseEdit(edtSearch);
  tbSearch->addWidget(new QLabel("Keresés:", tbSearch));
  tbSearch->addWidget(edtSearch);
  frame->addToolBar(Qt::TopToolBarArea, tbSearch);

  tbBottom = new QToolBar(frame);
  tbBottom->setObjectName("tbBottom");
  tbBottom->setMovable(false);
  tbBottom->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* spacer = new QWidget(tbBottom);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tbBottom->addWidget(spacer);  // keeps OK and Mégsem at the right edge
  actOK = tbBottom->addAction("OK", this, [this] { Accept(); });
  actOK->setObjectName("actOK");
  actOK->setToolTip("Változások mentése és a koordináta jegyzék bezárása");
  actCancel = tbBottom->addAction("Mégsem", this, [this] { Cancel(); });
  actCancel->setObjectName("actCancel");
  actCancel->setToolTip("Koordináta jegyzék bezárása a változások mentése nélkül");
  frame->addToolBar(Qt::BottomToolBarArea, tbBottom);

  sbKj = new QStatusBar(frame);
  sbKj->setObjectName("sbKj");
  sbKj->setSizeGripEnabled(false);
  // Wide enough for a million points of a job, whatever the font.
  const QStringList samples[5] = {{"Pontok száma: 0000000"}, {"Alappont: 0000000"}, {"Részletpont: 0000000"},
                                  {"Megjelenítve: 0000000"}, {"Frissítés..."}};
  for (int i = 0; i < 5; ++i) {
    panels[i] = NewStatusPanel(sbKj, samples[i]);
    sbKj->addWidget(panels[i]);
  }
  frame->setStatusBar(sbKj);

  connect(sgPoints, &QTableView::doubleClicked, this, [this] { EditSelected(); });
  connect(sgPoints, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmGrid->popup(sgPoints->viewport()->mapToGlobal(p)); });
  connect(edtSearch, &QLineEdit::returnPressed, this, [this] { Search(); });

  // Creation.
  sgPoints->setColumnHidden(kIdColumn, true);
  LoadSettings();
  tbId->setVisible(MaintainerMode());
  dtpZar->setDateTime(ToQDateTime(Today() + 1));
  dtpKezd->setDateTime(ToQDateTime(EncodeDate(1980, 1, 1)));
  Points.clear();

  for (QComboBox* c : {tcApt, tcVet, tcSrc})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { RefreshGrid(); });
  connect(cbDatum, &QCheckBox::toggled, this, [this] {
    UpdateDateEnabled();
    RefreshGrid();
  });
  for (QDateTimeEdit* d : {dtpKezd, dtpZar})
    connect(d, &QDateTimeEdit::dateTimeChanged, this, [this] {
      if (cbDatum->isChecked()) RefreshGrid();
    });
}

TfrmKoordJk3::~TfrmKoordJk3() = default;

bool TfrmKoordJk3::Execute(QWidget* owner, TKoordList* list) {
  TfrmKoordJk3 w(owner, list);
  return w.ShowModalOnList();
}

bool TfrmKoordJk3::ShowModalOnList() {
  copyPending_ = true;
  accepted_ = false;
  exec();
  return accepted_;
}

void TfrmKoordJk3::ShowOnList() {
  copyPending_ = true;
  accepted_ = false;
  show();
}

void TfrmKoordJk3::LoadSettings() {
  int w = 700, h = 500, left = -1, top = -1;
  int apt = 1, vet = Munkater.Vetulet + 1, src = 0;
  bool datum = false;
  std::string toolbars;
  if (!Options.IniFile.empty()) try {
    TIniFile ini(Options.IniFile);
    w = ini.ReadInteger(kSection, "Width", w);
    h = ini.ReadInteger(kSection, "Height", h);
    left = ini.ReadInteger(kSection, "Left", -1);
    top = ini.ReadInteger(kSection, "Top", -1);
    apt = ini.ReadInteger(kSection, "Renduseg", apt);
    vet = ini.ReadInteger(kSection, "Vetulet", vet);
    src = ini.ReadInteger(kSection, "Forras", src);
    datum = ini.ReadBool(kSection, "Datum_szures", datum);
    toolbars = ini.ReadString(kToolbarSection, "State", "");
    widths_->Load(ini, kSection);
  } catch (const std::exception&) {
    // An unreadable settings file leaves the window at its defaults; the list still opens.
  }
  w = std::max(w, 200);
  h = std::max(h, 150);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
  if (left < 0) left = (screen.width() - w) / 2;
  if (top < 0) top = (screen.height() - h) / 2;
  setGeometry(left, top, w, h);
  auto pick = [](QComboBox* c, int i) { c->setCurrentIndex(i >= 0 && i < c->count() ? i : 0); };
  pick(tcApt, apt);
  pick(tcVet, vet);
  cbDatum->setChecked(datum);
  if (!toolbars.empty()) frame->restoreState(QByteArray::fromHex(QByteArray::fromStdString(toolbars)));
  tcSrc->addItem("--Mind--");
  for (const std::string& s : KrdSrcNames) tcSrc->addItem(Q8(s));
  pick(tcSrc, src);
}

void TfrmKoordJk3::SaveSettings() {
  if (Options.IniFile.empty()) return;
  try {
    TIniFile ini(Options.IniFile);
    const QRect g = geometry();
    ini.WriteInteger(kSection, "Left", g.left());
    ini.WriteInteger(kSection, "Top", g.top());
    ini.WriteInteger(kSection, "Width", g.width());
    ini.WriteInteger(kSection, "Height", g.height());
    ini.WriteInteger(kSection, "Renduseg", tcApt->currentIndex());
    ini.WriteInteger(kSection, "Vetulet", tcVet->currentIndex());
    ini.WriteInteger(kSection, "Forras", tcSrc->currentIndex());
    ini.WriteBool(kSection, "Datum_szures", cbDatum->isChecked());
    ini.WriteString(kToolbarSection, "State", frame->saveState().toHex().toUpper().toStdString());
    widths_->Save(ini, kSection);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    // The window's placement is not worth losing the list for: the list is still written back.
    MsgError(e.what());
  }
}

void TfrmKoordJk3::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  setWindowTitle(Q8("Koordináta jegyzék - " + Munkater.Nev));
  UpdateDateEnabled();
  RefreshGrid();
  sgPoints->setFocus();
}

void TfrmKoordJk3::closeEvent(QCloseEvent* e) {
  accepted_ = false;
  QDialog::closeEvent(e);
}

void TfrmKoordJk3::reject() {
  accepted_ = false;
  QDialog::reject();
}

// What the status bar and the columns' widths need of the whole working copy.
struct TfrmKoordJk3::TSummary {
  int32_t base = 0, detail = 0;
  double lo[3] = {-999999, -999999, -9999}, hi[3] = {999999, 999999, 9999};
  // The text columns: number, code, the two pages, the earlier number.
  static constexpr int kTextColumns[5] = {1, 5, 9, 10, 11};
  // Pixels of each byte of UTF-8 text in the grid's font: an ASCII character its own advance, the
  // first byte of any other the widest accented letter's, the bytes that follow nothing. So a
  // text's sum is its width, or a little more, never less.
  int advance[256] = {};
  int widest[5] = {};               // the largest sum of each text column
  std::string_view widestText[5];  // and its text (in the points, while they stay)
  explicit TSummary(const QFontMetrics& fm) {
    for (int c = 0x20; c < 0x7f; ++c) advance[c] = fm.horizontalAdvance(QChar(c));
    int accented = fm.horizontalAdvance(QChar('W'));
    for (const QChar c : QStringLiteral("ÁÉÍÓÖŐÚÜŰáéíóöőúüűÄäß"))
      accented = std::max(accented, fm.horizontalAdvance(c));
    for (int c = 0xc0; c < 0x100; ++c) advance[c] = accented;
    for (int c : advance) maxAdvance = std::max(maxAdvance, c);
  }
  void Add(const TKoord& p) {
    base += p.Apt == 1;
    detail += p.Apt == 0;
    const double v[3] = {p.Y, p.X, p.Z};
    for (int k = 0; k < 3; ++k) {
      if (!(std::fabs(v[k]) < 1e12)) continue;  // no list holds such a value as a coordinate
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
    const TKoordText* texts[5] = {&p.Psz, &p.Jel, &p.Mjk, &p.Szjk, &p.ErPsz};
    for (int k = 0; k < 5; ++k) {
      const std::string_view t = *texts[k];
      // Most texts are too short to be wider than the widest so far, whatever their letters.
      if (static_cast<int>(t.size()) * maxAdvance <= widest[k]) continue;
      int w = 0;
      for (const char c : t) w += advance[static_cast<unsigned char>(c)];
      if (w > widest[k]) {
        widest[k] = w;
        widestText[k] = t;
      }
    }
  }

 private:
  int maxAdvance = 1;
};

// The number columns fit the widest coordinate of the country's grid at the chosen decimals (and
// any wider value the list holds, such as geocentric ones); the source and date columns their
// longest texts.
void TfrmKoordJk3::FitColumns(const TSummary& sum) {
  const int d = Options.Maxtiz;
  const double* lo = sum.lo;
  const double* hi = sum.hi;
  for (int k = 0; k < 3; ++k) {
    // Nines are as wide as any digit, and a whole part of the extreme's length is as long as any.
    auto nines = [d](double v) {
      const std::string whole = RealToText(0, 0, std::floor(std::fabs(v)));
      return QString(v < 0 ? "-" : "") + QString(int(whole.size()), '9') + (d > 0 ? "." + QString(d, '9') : QString());
    };
    widths_->Fit(2 + k, {nines(lo[k]), nines(hi[k])});
  }
  QStringList sources;
  for (const std::string& s : KrdSrcNames) sources << Q8(s);
  widths_->Fit(7, sources);
  widths_->Fit(8, {Q8(FormatShortDate(EncodeDate(2000, 12, 28)))});
  // A text column widens for its widest text (it starts at the grid's default width).
  for (int k = 0; k < 5; ++k) {
    const int c = TSummary::kTextColumns[k];
    if (sum.widestText[k].empty() || widths_->UserSet(c)) continue;
    const QString t = Q8(std::string(sum.widestText[k]));
    if (CellTextWidth(sgPoints->horizontalHeader(), t) > sgPoints->columnWidth(c)) widths_->Fit(c, {t});
  }
  widths_->Restore();
}

void TfrmKoordJk3::UpdateDateEnabled() {
  dtpKezd->setEnabled(cbDatum->isChecked());
  dtpZar->setEnabled(cbDatum->isChecked());
}

// The filter bar's state, read once for a refresh rather than from the widgets for each point.
struct TfrmKoordJk3::TFilter {
  int vet = 0, src = 0, apt = 0;
  bool byDate = false;
  double from = 0, to = 0;
  bool Passes(const TKoord& p) const {
    if (vet > 0 && p.Vetulet != vet - 1) return false;
    if (src > 0 && p.Forras != src - 1) return false;
    if (byDate && (p.Datum < from || p.Datum > to)) return false;
    switch (apt) {
      case 1: return p.Apt == 1;
      case 2: return p.Apt == 0;
      default: return true;
    }
  }
};

void TfrmKoordJk3::RefreshGrid() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  panels[4]->setText("Frissítés...");
  model_->SetDecimals(Options.Maxtiz);
  TFilter f;
  f.vet = tcVet->currentIndex();
  f.src = tcSrc->currentIndex();
  f.apt = tcApt->currentIndex();
  f.byDate = cbDatum->isChecked();
  if (f.byDate) {
    f.from = FromQDateTime(dtpKezd->dateTime());
    f.to = FromQDateTime(dtpZar->dateTime());
  }
  // One pass over the points for the rows, the columns' widths and the counts; at opening the
  // same pass copies the list into the working copy.
  TSummary sum(QFontMetrics(sgPoints->font()));
  const bool copying = copyPending_;
  copyPending_ = false;
  const TKoords& from = copying ? list_->Items() : Points;
  const size_t n = from.size();
  // The copy's fresh storage is faulted in beside the pass (the kernel clears its pages) rather
  // than page by page inside it.
  std::optional<TFillAhead> ahead;
  if (copying) {
    Points.clear();
    ahead.emplace(ReserveKoordsAhead(Points, n));
  }
  std::vector<int32_t> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const TKoord& p = from[i];
    if (copying) Points.push_back(p);
    sum.Add(p);
    if (f.Passes(p)) rows.push_back(static_cast<int32_t>(i));
  }
  ahead.reset();
  // Rows by number come from the list's own order of its numbers, which it keeps from one
  // opening to the next while the list does not change.
  if (copying) model_->SetNumberOrder(list_->NumberOrder());
  FitColumns(sum);  // while the widest texts still point into the points
  model_->SetRows(std::move(rows));
  QApplication::restoreOverrideCursor();
  panels[4]->clear();
  UpdateStatus(sum);
}

void TfrmKoordJk3::UpdateStatus() {
  TSummary sum(QFontMetrics(sgPoints->font()));
  for (const TKoord& p : Points) sum.Add(p);
  UpdateStatus(sum);
}

void TfrmKoordJk3::UpdateStatus(const TSummary& sum) {
  panels[0]->setText(QString("Pontok száma: %1").arg(Points.size()));
  panels[1]->setText(QString("Alappont: %1").arg(sum.base));
  panels[2]->setText(QString("Részletpont: %1").arg(sum.detail));
  panels[3]->setText(QString("Megjelenítve: %1").arg(model_->rowCount()));
}

int32_t TfrmKoordJk3::RowToIndex(int row) const { return model_->Index(row); }
int TfrmKoordJk3::RowCount() const { return model_->rowCount(); }
QString TfrmKoordJk3::CellText(int row, int column) const { return model_->Text(row, column); }
int TfrmKoordJk3::SortColumn() const { return model_->SortColumn(); }

std::vector<int> TfrmKoordJk3::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& r : sgPoints->selectionModel()->selection())
    for (int row = r.top(); row <= r.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<int32_t> TfrmKoordJk3::SelectedIndexes() const {
  std::vector<int32_t> out;
  for (int row : SelectedRows())
    if (const int32_t i = RowToIndex(row); i >= 0) out.push_back(i);
  return out;
}

void TfrmKoordJk3::SelectOnly(int row) {
  const QModelIndex i = model_->index(row, 1);
  sgPoints->selectionModel()->setCurrentIndex(
      i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmKoordJk3::Search() {
  const std::string typed = UpperCaseKv(edtSearch->text().toStdString());
  const int row = model_->FirstRowStartingWith(model_->SortColumn(), typed);
  if (row >= 0) {
    SelectOnly(row);
    sgPoints->scrollTo(model_->index(row, 1), QAbstractItemView::PositionAtTop);
    return;
  }
  MsgError("Nincs ilyen pontszám!");
}

void TfrmKoordJk3::EditSelected() {
  // Works from the keyboard as well as from the mouse: only the selection counts. A double
  // click on the header row never gets here, the header is not part of the grid's cells.
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  if (rows.size() > 1) {
    TfrmKoordPszCsere3 dlg(this);
    model_->SetNumberOrder(nullptr);  // the bulk change may renumber
    dlg.Execute(Points, SelectedIndexes());
    RefreshGrid();
    return;
  }
  const int row = rows.front();
  const int32_t i = RowToIndex(row);
  if (i < 0) return;
  TKoord p = Points[static_cast<size_t>(i)];
  TfrmKoordBevitel dlg(this);
  if (!dlg.EditRecord(p)) return;
  if (p.Psz != Points[static_cast<size_t>(i)].Psz) model_->SetNumberOrder(nullptr);
  Points[static_cast<size_t>(i)] = p;
  model_->RowChanged(row);  // no refresh: the row stays even when it no longer passes the filter
}

void TfrmKoordJk3::NewPoint() {
  // The dialog checks the typed number against the working copy, not the live list: that is
  // where OK stores it. The copy's index makes each look-up of the proposal and the typing cheap.
  const TKoordList check{TKoords(Points)};
  TfrmKoordBevitel dlg(this);
  dlg.CheckAgainst(&check, false);
  dlg.cbApt->setChecked(true);
  TKoord p;
  if (!dlg.NewPoint(p)) return;
  model_->SetNumberOrder(nullptr);
  const size_t before = Points.size();
  AddOrMergePointIn(Points, p);
  if (Points.size() == before) {
    // Merged into a stored record: its row (when shown) shows the merged values.
    const int32_t i = IndexOfPointIn(Points, NormalizePsz(p.Psz), p.Vetulet < 0 ? Munkater.Vetulet : p.Vetulet);
    const auto& r = model_->Rows();
    if (const auto it = std::find(r.begin(), r.end(), i); it != r.end()) {
      const int row = static_cast<int>(it - r.begin());
      model_->RowChanged(row);
      SelectOnly(row);
      UpdateStatus();
      return;
    }
    if (i < 0) return;
    const int cur = sgPoints->currentIndex().isValid() ? sgPoints->currentIndex().row() : 0;
    model_->InsertRow(cur, i);
    SelectOnly(cur);
  } else {
    const int cur = sgPoints->currentIndex().isValid() ? sgPoints->currentIndex().row() : 0;
    model_->InsertRow(cur, static_cast<int32_t>(Points.size() - 1));
    SelectOnly(cur);
  }
  UpdateStatus();
}

void TfrmKoordJk3::DeleteSelected() {
  const std::vector<int32_t> sel = SelectedIndexes();
  if (sel.empty()) return;
  if (!MsgQuestion("Biztos abban, hogy törölni kívánja a kijelölt ponto(ka)t?")) return;
  // Every record with the number and projection of a selected point goes, not only the first.
  auto key = [](const TKoord& p) { return p.Psz + '\n' + std::to_string(p.Vetulet); };
  std::unordered_set<std::string> keys;
  keys.reserve(sel.size());
  for (int32_t i : sel) keys.insert(key(Points[static_cast<size_t>(i)]));
  model_->SetNumberOrder(nullptr);
  std::erase_if(Points, [&](const TKoord& p) { return keys.count(key(p)) != 0; });
  RefreshGrid();
}

void TfrmKoordJk3::CopySelected() {
  QString text;
  for (int row : SelectedRows()) {
    for (int c = 1; c <= 11; ++c) {
      if (c > 1) text += '\t';
      text += model_->Text(row, c);
    }
    text += '\n';
  }
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TfrmKoordJk3::SelectAll() { sgPoints->selectAll(); }

std::vector<int32_t> TfrmKoordJk3::PrintIndexes() const {
  // The selection; with none, every row the list shows, in its order.
  std::vector<int32_t> out = SelectedIndexes();
  if (out.empty()) out = model_->Rows();
  return out;
}

std::string TfrmKoordJk3::PrintProjection() const {
  std::vector<bool> seen(VetuletNames.size() + 1, false);
  std::string names;
  for (int32_t i : PrintIndexes()) {
    const int32_t v = Points[static_cast<size_t>(i)].Vetulet;
    const size_t k = v >= 0 && v < static_cast<int32_t>(VetuletNames.size()) ? static_cast<size_t>(v) : VetuletNames.size();
    if (seen[k]) continue;
    seen[k] = true;
    if (!names.empty()) names += ", ";
    names += VetuletName(v);
  }
  return names.empty() ? VetuletName(Munkater.Vetulet) : names;
}

std::vector<std::string> TfrmKoordJk3::PrintLines(std::string* header) const {
  const int d = Options.Maxtiz;
  const bool dashes = tcApt->currentIndex() == 1;
  std::vector<const TKoord*> points;
  for (int32_t i : PrintIndexes()) points.push_back(&Points[static_cast<size_t>(i)]);
  // The print dialog's columns, as wide as the longest texts printed.
  const TKjPrintWidths w = KjPrintWidthsOf(points, d);
  if (header) *header = KjPrintHeader(false, w);
  std::vector<std::string> lines;
  for (const TKoord* p : points) {
    lines.push_back(KjPrintLine(*p, false, d, w));
    if (dashes) lines.push_back(DashLine());
  }
  return lines;
}

void TfrmKoordJk3::PrintSelected() {
  std::string subtitle;
  if (!InputStringOk("Koordináta jegyzék", "Alcím:", subtitle)) return;
  int32_t start = 1;
  if (!InputIntOk("Koordináta jegyzék nyomtatás", "Kezdő oldalszám:", start)) return;
  TextListPrint job;
  job.lines = PrintLines(&job.listHeader);
  job.info = "Vetület: " + PrintProjection();
  job.title = "Koordináta jegyzék";
  job.subtitle = subtitle;
  job.startPage = start;
  GetTextListPrinter()(job);
}

void TfrmKoordJk3::DrawIntoAcad() {
  const std::vector<int32_t> idx = SelectedIndexes();
  if (idx.empty()) return;
  bool is3D = false, attr = false;
  double size = 0;
  {
    TfrmKjAcPntDrawOpt opt(this);
    if (!opt.Execute(is3D, attr, size)) return;
  }
  if (!AcadPrepare()) {
    ShowMessage("HIBA!");
    return;
  }
  QProgressDialog progress(QStringLiteral("Pontok rajzolása az aktív AutoCAD® rajzba"), QString(), 0,
                           static_cast<int>(idx.size()), this);
  progress.setWindowTitle(QStringLiteral("Rajzolás"));
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  for (size_t k = 0; k < idx.size(); ++k) {
    PumpEvents();
    const TKoord& p = Points[static_cast<size_t>(idx[k])];
    if (attr)
      AcadInsertPointBlock(p.Psz, p.Jel, is3D, p.Y, p.X, p.Z, size);
    else
      AcadDrawPoint(p.Psz, p.Jel, is3D, p.Y, p.X, p.Z, size);
    progress.setValue(static_cast<int>(k + 1));
  }
  progress.hide();
}

void TfrmKoordJk3::JumpToPlanView() {
  const QModelIndex cur = sgPoints->currentIndex();
  const int32_t i = cur.isValid() ? RowToIndex(cur.row()) : -1;
  if (i < 0 || !frmGrafika) return;
  frmGrafika->ShowPoint(Points[static_cast<size_t>(i)].Psz);
  QWidget* w = frmGrafika;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frmGrafika->parentWidget())) w = sub;
  w->show();
  w->raise();
  w->activateWindow();
}

std::vector<int32_t> SearchLogPagesIn(TKoords& points, const std::vector<int32_t>& indexes,
                                      const TNaploLines& aptLines, const TNaploLines& rptLines,
                                      int32_t pageLen) {
  // The leading digits of a coordinate: "%0.3f" cut before the last digit in front of the point.
  auto searchText = [](double v) {
    std::string t = RealToText(0, 3, v);
    t.resize(t.find('.') - 1);
    return std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) ? t : std::string();
  };
  struct Pending {
    int32_t index;
    std::string y, x;
  };
  std::vector<int32_t> found;
  for (int page = 0; page < 2; ++page) {
    const TNaploLines& lines = page == 0 ? aptLines : rptLines;
    // The points that look on this page, by number; each is taken off once it is found.
    std::unordered_map<std::string_view, std::vector<Pending>> byPsz;
    size_t maxLen = 0;
    for (int32_t i : indexes) {
      const TKoord& p = points[static_cast<size_t>(i)];
      if ((p.Apt != 0) != (page == 0)) continue;
      Pending pd{i, searchText(p.Y), searchText(p.X)};
      if (p.Psz.empty() || pd.y.empty() || pd.x.empty()) continue;  // an empty text never matches
      byPsz[p.Psz].push_back(std::move(pd));
      maxLen = std::max(maxLen, p.Psz.size());
    }
    if (byPsz.empty()) continue;
    // From the last line up: the first match is the one nearest the end of the page. Every
    // candidate number of a line is a text that starts in its first nine characters and is
    // followed by a blank, so the lines are read once, whatever the number of points.
    for (size_t li = lines.size(); li-- > 0 && !byPsz.empty();) {
      const std::string_view line = lines[li];
      for (size_t s = 0; s < 9 && s < line.size(); ++s) {
        for (size_t e = s; e < line.size() && e - s <= maxLen; ++e) {
          if (line[e] != ' ') continue;
          const auto it = byPsz.find(line.substr(s, e - s));
          if (it == byPsz.end()) continue;
          auto& list = it->second;
          for (auto p = list.begin(); p != list.end();) {
            if (line.find(p->y) != std::string_view::npos && line.find(p->x) != std::string_view::npos) {
              const int32_t pg = static_cast<int32_t>(li) / std::max(pageLen, 1) + 1;
              points[static_cast<size_t>(p->index)].Szjk = Utf8Left(IntToText(pg), kKoordTextLen);
              found.push_back(p->index);
              p = list.erase(p);
            } else {
              ++p;
            }
          }
          if (list.empty()) byPsz.erase(it);
          if (byPsz.empty()) break;
        }
        if (byPsz.empty()) break;
      }
    }
  }
  return found;
}

void TfrmKoordJk3::SearchLogPages() {
  const std::vector<int32_t> sel = SelectedIndexes();
  if (sel.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<int32_t> found = SearchLogPagesIn(Points, sel, Naplo().Lines(NaploPageIndex(npApt)),
                                                      Naplo().Lines(NaploPageIndex(npRpt)), Options.PageLen);
  if (!found.empty()) emit model_->dataChanged(model_->index(0, 10), model_->index(model_->rowCount() - 1, 10));
  QApplication::restoreOverrideCursor();
}

void TfrmKoordJk3::Accept() {
  accepted_ = true;
  SaveSettings();
  // Numbers as they were at the copy: the list keeps its order of them for the next opening.
  list_->Assign(Points, model_->NumberOrder());
  QDialog::accept();
}

void TfrmKoordJk3::Cancel() { reject(); }

}  // namespace kv
