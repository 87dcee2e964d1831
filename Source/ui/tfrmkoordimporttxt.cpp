/*
 * Lets the user map the columns of a delimited text file and hands its lines to the coordinate
 * import. Execute reads the file into lines_, and the controls edit layout_, the shared state from
 * which both the field lists and the preview are rebuilt. A change of column or header goes
 * through StoreChoices, which updates layout_ and calls FillColumnLists, and that refreshes the
 * preview. OK joins layout_ with the typed defaults, runs the import over the same lines and
 * leaves the counts for the caller.
 */
#include "ui/tfrmkoordimporttxt.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "common/importnote.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "ui/dialogparts.h"
#include "ui/pointrows.h"
#include "ui/edithelpers.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

const char* const kAlapertek = "---Alapérték---";
constexpr int kPreviewLines = 500;  // the preview shows the file's beginning, split as chosen

}  // namespace

// The first lines of the file split by the current separator; header lines are greyed and the
// chosen fields are named in the column headers.
class TxtPreviewModel : public QAbstractTableModel {
 public:
  explicit TxtPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

  // Takes its own copy of the split fields and of the layout, so painting does not go back to the
  // caller's lines. The reset pair makes the view drop its old indexes, because rows and columns
  // may both change.
  void Refresh(const TTextLines& lines, const TTxtLayout& l) {
    beginResetModel();
    rows_.clear();
    columns_ = 0;
    header_ = std::max(0, l.HeaderLines);
    layout_ = l;
    const size_t n = std::min(lines.size(), static_cast<size_t>(kPreviewLines));
    rows_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      QStringList row;
      for (const std::string& f : SplitCommaText(lines[i], l.Sep)) row << Q(f);
      // Lines may split into different numbers of fields; the longest one sets the width of the
      // table.
      columns_ = std::max(columns_, static_cast<int>(row.size()));
      rows_.push_back(std::move(row));
    }
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const QStringList& row = rows_[static_cast<size_t>(index.row())];
    // A line shorter than the widest one gets blank cells here instead of an access past its end.
    if (role == Qt::DisplayRole) return index.column() < row.size() ? row[index.column()] : QString();
    if (role == Qt::ForegroundRole && index.row() < header_) return QColor(Qt::gray);
    return {};
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Vertical) return section + 1;
    // Layout columns count from 1, so a layout column of 0 matches no section. A field chosen
    // twice shows both names, for example "3 (X, Z)".
    const int col = section + 1;
    QString text = QString::number(col);
    QStringList roles;
    if (col == layout_.ColPsz) roles << QStringLiteral("Psz");
    if (col == layout_.ColY) roles << QStringLiteral("Y");
    if (col == layout_.ColX) roles << QStringLiteral("X");
    if (col == layout_.ColZ) roles << QStringLiteral("Z");
    if (col == layout_.ColJel) roles << QStringLiteral("Kód");
    if (!roles.isEmpty()) text += " (" + roles.join(", ") + ")";
    return text;
  }

 private:
  std::vector<QStringList> rows_;
  int columns_ = 0;
  int header_ = 0;
  TTxtLayout layout_;
};

TfrmKoordImportTxt::TfrmKoordImportTxt(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKoordImportTxt"));
  setWindowTitle(QStringLiteral("Koordináta betöltés szövegfájlból"));
  // Columns count from 1; 0 means that no field is chosen, and for Z and code that the typed
  // default applies.
  layout_.ColPsz = layout_.ColY = layout_.ColX = layout_.ColZ = layout_.ColJel = 0;
  // Has to agree with the first entry of cmbSeparator and the initial text of edtSeparator, since
  // nothing synchronises them until the user changes the separator.
  layout_.Sep = ' ';

  auto* top = new QVBoxLayout(this);
  auto* gbFile = new QGroupBox(QStringLiteral(" A betöltendő koordináta jegyzék: "));
  auto* fileLay = new QVBoxLayout(gbFile);
  grdPreview = new QTableView;
  grdPreview->setObjectName(QStringLiteral("grdPreview"));
  preview_ = new TxtPreviewModel(this);
  grdPreview->setModel(preview_);
  grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdPreview->setWordWrap(false);
  grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 4);
  fileLay->addWidget(grdPreview);
  top->addWidget(gbFile, 1);

  auto* sepLay = new QHBoxLayout;
  sepLay->addWidget(new QLabel(QStringLiteral("Mezőhatároló:")));
  cmbSeparator = new QComboBox;
  cmbSeparator->setObjectName(QStringLiteral("cmbSeparator"));
  cmbSeparator->addItems({QStringLiteral("Szóköz"), QStringLiteral("Vessző"), QStringLiteral("Pontosvessző"),
                          QStringLiteral("Tabulátor"), QStringLiteral("Egyéb:")});
  sepLay->addWidget(cmbSeparator);
  edtSeparator = new QLineEdit(QStringLiteral(" "));
  edtSeparator->setObjectName(QStringLiteral("edtSeparator"));
  edtSeparator->setMaxLength(1);
  edtSeparator->setReadOnly(true);
  edtSeparator->setFixedWidth(edtSeparator->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
  sepLay->addWidget(edtSeparator);
  sepLay->addSpacing(16);
  chkHeader = new QCheckBox(QStringLiteral("Az első"));
  chkHeader->setObjectName(QStringLiteral("chkHeader"));
  sepLay->addWidget(chkHeader);
  spnHeader = new QSpinBox;
  spnHeader->setObjectName(QStringLiteral("spnHeader"));
  spnHeader->setRange(0, 255);
  spnHeader->setValue(1);
  sepLay->addWidget(spnHeader);
  sepLay->addWidget(new QLabel(QStringLiteral("sor fejléc")));
  sepLay->addStretch(1);
  top->addLayout(sepLay);

  auto* colLay = new QGridLayout;
  auto list = [&](const char* name, const QString& label, const QString& hint, int col) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    // The width follows the eight characters set below rather than the sample values, so a long
    // field does not stretch the dialog.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    auto* l = new QLabel(label);
    l->setBuddy(c);
    colLay->addWidget(l, 0, col);
    colLay->addWidget(c, 1, col);
    return c;
  };
  cmbPsz = list("cmbPsz", QStringLiteral("&Pontszám"), QStringLiteral("Válassza ki a [Pontszám] mezőt"), 0);
  cmbY = list("cmbY", QStringLiteral("&Y"), QStringLiteral("Válassza ki az [Y koordináta] mezőt"), 1);
  cmbX = list("cmbX", QStringLiteral("&X"), QStringLiteral("Válassza ki az [X koordináta] mezőt"), 2);
  cmbZ = list("cmbZ", QStringLiteral("&Z"), QStringLiteral("Válassza ki a [Z koordináta] mezőt"), 3);
  cmbJel = list("cmbJel", QStringLiteral("&Jel vagy kód"), QStringLiteral("Válassza ki a [Pontjel] mezőt"), 4);
  colLay->addWidget(new QLabel(QStringLiteral("Alapérték:")), 2, 2, Qt::AlignRight);
  edtZAlap = new QLineEdit(QStringLiteral("0.0"));
  edtZAlap->setObjectName(QStringLiteral("edtZAlap"));
  edtZAlap->setToolTip(QStringLiteral("Z koordináta alapértéke"));
  InstallNumericKeyFilter(edtZAlap);
  colLay->addWidget(edtZAlap, 2, 3);
  edtJelAlap = new QLineEdit;
  edtJelAlap->setObjectName(QStringLiteral("edtJelAlap"));
  edtJelAlap->setToolTip(QStringLiteral("Jel vagy kód alapértéke"));
  edtJelAlap->setMaxLength(static_cast<int>(kJelLen));
  MakeUpperCaseEdit(edtJelAlap);
  colLay->addWidget(edtJelAlap, 2, 4);
  top->addLayout(colLay);

  pbStatus = AddStatusBar(top);
  btnOK = NamedButton(this, "OK", "btnOK");
  btnMegsem = NamedButton(this, "Mégsem", "btnMegsem");
  AddCommandRow(top, btnOK, btnMegsem);
  resize(720, 520);

  // The signals are connected after the controls are filled: adding the first items to
  // cmbSeparator already changes its index, and SeparatorChanged would then run before
  // edtSeparator exists.
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnMegsem, &QPushButton::clicked, this, [this] { reject(); });
  connect(cmbSeparator, &QComboBox::currentIndexChanged, this, [this] { SeparatorChanged(); });
  connect(edtSeparator, &QLineEdit::textEdited, this, [this](const QString& t) {
    // Typed text counts only under "Egyéb:" (index 4). An emptied edit leaves the previous
    // separator in force.
    if (cmbSeparator->currentIndex() != 4 || t.isEmpty()) return;
    const char16_t c = t[0].unicode();
    // One byte of the line's text: an ASCII character that is not a blank.
    if (c <= u' ' || c >= 0x80) {
      edtSeparator->clear();
      return;
    }
    layout_.Sep = static_cast<char>(c);
    FillColumnLists();
  });
  connect(chkHeader, &QCheckBox::toggled, this, [this] { StoreChoices(); });
  connect(spnHeader, &QSpinBox::valueChanged, this, [this] { StoreChoices(); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex, so refilling
  // the lists does not call StoreChoices again.
  for (QComboBox* c : {cmbPsz, cmbY, cmbX, cmbZ, cmbJel})
    connect(c, &QComboBox::activated, this, [this] { StoreChoices(); });
}

TfrmKoordImportTxt::~TfrmKoordImportTxt() = default;

int TfrmKoordImportTxt::Execute(const std::string& FileName, uint8_t Apt, uint8_t Vetulet, uint8_t Forras,
                                double Datum, const TKoordFelt& Filter) {
  fileName_ = FileName;
  // Cleared before the file is opened, so a failed read or a cancelled dialog reports zero and not
  // the counts of an earlier run.
  LineCount = AddedCount = 0;
  if (!ReadTextLines(FileName, lines_)) {
    SetImportFailure("A fájl nem nyitható meg: " + FileName);
    return Rejected;
  }
  params_ = TImportParams{};
  params_.Apt = Apt;
  params_.Vetulet = Vetulet;
  params_.Forras = Forras;
  params_.Datum = Datum;
  params_.Filter = Filter;
  setWindowTitle(QStringLiteral("Koordináta betöltés szövegfájlból: ") +
                 Q(std::filesystem::path(FileName).filename().string()));
  // Must be set before the lists are filled: it asks for the usual column order instead of the
  // columns left from an earlier file.
  firstFill_ = true;
  FillColumnLists();
  return exec();
}

// The typed defaults are not kept in layout_; they are read from the edits at the moment of the
// call.
TTxtLayout TfrmKoordImportTxt::Layout() const {
  TTxtLayout l = layout_;
  l.ZDefault = S(edtZAlap->text());
  l.JelDefault = S(edtJelAlap->text());
  return l;
}

// Rebuilds the lists from sample fields, which depend on the separator and header count in
// layout_. With two fields or fewer the lists stay empty, and btnOKClick relies on that to refuse
// the import; the preview is refreshed either way.
void TfrmKoordImportTxt::FillColumnLists() {
  const std::vector<std::string> fields = FirstDataFields(lines_, layout_);
  QComboBox* const all[] = {cmbPsz, cmbY, cmbX, cmbZ, cmbJel};
  for (QComboBox* c : all) {
    const QSignalBlocker block(c);
    c->clear();
  }
  if (fields.size() > 2) {
    QStringList items;
    for (const std::string& f : fields) items << Q(f);
    for (QComboBox* c : all) {
      const QSignalBlocker block(c);
      c->addItems(items);
      // The extra last entry stands for the typed default. It comes after the fields, so a list
      // position plus one is still the column number.
      if (c == cmbZ || c == cmbJel) c->addItem(QString::fromUtf8(kAlapertek));
    }
    const int n = static_cast<int>(fields.size());
    auto select = [](QComboBox* c, int index) {
      const QSignalBlocker block(c);
      // An index past the end clears the selection instead of picking an unrelated field.
      c->setCurrentIndex(index < c->count() ? index : -1);
    };
    // The assumed order is number, Y, X, Z, code. The flag stays set until a separator yields at
    // least three fields, so a file opened with the wrong separator still gets this order later.
    if (firstFill_) {
      layout_.ColPsz = 1;
      layout_.ColY = 2;
      layout_.ColX = 3;
      // With three fields ColZ is 0 and index 3 below is the default entry of the Z list; with
      // four, index 3 is the fourth field and the code list's index 4 is its default entry.
      layout_.ColZ = n >= 4 ? 4 : 0;
      layout_.ColJel = n >= 5 ? 5 : 0;
      select(cmbPsz, 0);
      select(cmbY, 1);
      select(cmbX, 2);
      select(cmbZ, 3);
      select(cmbJel, 4);
      firstFill_ = false;
    } else {
      // Back from column to list position. A stored 0 gives -1, no selection, which StoreChoices
      // reads as 0 again for Z and code.
      select(cmbPsz, layout_.ColPsz - 1);
      select(cmbY, layout_.ColY - 1);
      select(cmbX, layout_.ColX - 1);
      select(cmbZ, layout_.ColZ - 1);
      select(cmbJel, layout_.ColJel - 1);
    }
  }
  preview_->Refresh(lines_, layout_);
}

void TfrmKoordImportTxt::StoreChoices() {
  // A number, Y or X list without a selection (the lists were empty) keeps its column, so that
  // the choice comes back when the lists fill again.
  auto col = [](const QComboBox* c, int old) { return c->currentIndex() < 0 ? old : c->currentIndex() + 1; };
  // With five fields the list has six entries: index 3 gives column 4, while index 5, the default
  // entry, gives 0. No selection also gives 0.
  auto colOrDefault = [](const QComboBox* c) {
    const int i = c->currentIndex();
    return i < 0 || i == c->count() - 1 ? 0 : i + 1;
  };
  // Empty lists say nothing about the columns. Reading them would reset Z and code to 0, and their
  // columns would be lost when a better separator is chosen.
  if (cmbPsz->count() > 0) {
    layout_.ColPsz = col(cmbPsz, layout_.ColPsz);
    layout_.ColY = col(cmbY, layout_.ColY);
    layout_.ColX = col(cmbX, layout_.ColX);
    layout_.ColZ = colOrDefault(cmbZ);
    layout_.ColJel = colOrDefault(cmbJel);
  }
  layout_.HeaderLines = chkHeader->isChecked() ? spnHeader->value() : 0;
  // The header count may move the sample to another line, and the column titles of the preview
  // must follow the new choices.
  FillColumnLists();
}

void TfrmKoordImportTxt::SeparatorChanged() {
  static const char kSeps[] = {' ', ',', ';', '\t'};
  const int i = cmbSeparator->currentIndex();
  // The first four entries set a fixed separator and show it read-only. "Egyéb:" empties the edit
  // and waits for typing; until then layout_ keeps the previous separator.
  if (i >= 0 && i < 4) {
    layout_.Sep = kSeps[i];
    edtSeparator->setReadOnly(true);
    edtSeparator->setText(QString(QChar(kSeps[i])));
  } else {
    edtSeparator->setReadOnly(false);
    edtSeparator->clear();
    edtSeparator->setFocus();
  }
  // The lists are filled with the new separator before they are read back; otherwise StoreChoices
  // would take positions from the old split. If a code in column 5 meets only four fields, index 4
  // is now the default entry and the column becomes 0.
  FillColumnLists();
  StoreChoices();
}

void TfrmKoordImportTxt::btnOKClick() {
  if (busy_) return;
  // The number list has no default entry, so its count is the number of fields, or 0 when
  // FillColumnLists found too few.
  if (cmbPsz->count() <= 2) {
    MsgError("Túl kevés adat! Legalább Psz Y X mezők kell, hogy szerepeljenek a betöltendő állományban");
    return;
  }
  const TTxtLayout l = Layout();
  double z = 0;
  // An empty Z default is accepted. The parsed value serves this check alone; the import receives
  // the text.
  if (!TrimSpaces(l.ZDefault).empty() && !ParseNumber(l.ZDefault, z)) {
    MsgError("A Z alapértéke nem szám: \"" + l.ZDefault + "\"");
    edtZAlap->setFocus();
    return;
  }
  SetBusy(true);
  // A copy, so the progress callback, which captures this dialog, does not stay in params_.
  TImportParams par = params_;
  par.Progress = [this](int64_t done, int64_t total) {
    // The bar takes int, so 64-bit positions are capped rather than wrapped to negative values.
    pbStatus->setMaximum(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
    pbStatus->setValue(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
  };
  int32_t stored = 0;
  // Counts a point after the sink has returned, so one whose storing throws is not included. The
  // tally matters when an exception keeps the import from returning its own counts.
  const TKoordSink counting = [this, &stored](const TKoord& p) {
    sink(p);
    ++stored;
  };
  try {
    const TImportCount c =
        ImportDelimitedLines(lines_, l, par, counting, std::filesystem::path(fileName_).filename().string());
    LineCount = c.Read;
    AddedCount = c.Added;
  } catch (const std::exception& e) {
    // The store refused (memory): what is stored stays and is counted.
    SetImportFailure(std::filesystem::path(fileName_).filename().string() + ": " + e.what());
    // The number of lines read is unknown after an exception, so the stored count stands for both.
    LineCount = AddedCount = stored;
  }
  SetBusy(false);
  pbStatus->setValue(0);
  // Accepts after a failure as well, so the caller can still report the points already stored.
  accept();
}

void TfrmKoordImportTxt::reject() {
  // Escape and the window's close button also end here, past the disabled buttons, so the flag has
  // to be tested.
  if (busy_) return;  // the import runs; it ends on its own
  QDialog::reject();
}

// Locks the controls that could start a second import or alter the layout during a run. The
// read-only state of edtSeparator is separate and survives the unlocking.
void TfrmKoordImportTxt::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{btnOK, btnMegsem, cmbSeparator, edtSeparator, chkHeader,
                                                   spnHeader, cmbPsz, cmbY, cmbX, cmbZ, cmbJel, edtZAlap, edtJelAlap})
    w->setEnabled(!busy);
}

}  // namespace kv
