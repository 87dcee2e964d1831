/*
 * Collects the filter, range and headings for a printed coordinate list, has KjPrintLines produce
 * the lines and passes them as one job to the text list printer. The inputs depend on each other:
 * the list type and the chosen sheet decide which point numbers are offered, so the number lists
 * are refilled after either changes. Points come from the global KoordList, read again at each
 * showing and each print. The dialog stays open after printing.
 */
#include "ui/tfrmkjprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

#include "common/datetime.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/printtextlist.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Index of the "all systems" entry in cmbVet, behind the six systems at 0 to 5. It must follow any
// change to that list.
constexpr int kAllVet = 6;
// Index of the "all sources" entry in cmbSrc. That entry is appended behind KrdSrcNames, so this
// has to equal the number of names there.
constexpr int kAllSrc = 20;

QStringList ToList(const std::vector<std::string>& v) {
  QStringList l;
  l.reserve(static_cast<qsizetype>(v.size()));
  for (const std::string& s : v) l.push_back(Q(s));
  return l;
}

double ToDateTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(h.hour(), h.minute(), h.second(), h.msec());
}

}  // namespace

TfrmKjPrint::TfrmKjPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKjPrint"));
  setWindowTitle(QStringLiteral("Koordináta jegyzék nyomtatás"));
  auto* top = new QVBoxLayout(this);
  auto* gbType = new QGroupBox(QStringLiteral(" Koordináta jegyzék típusa "));
  auto* tl = new QGridLayout(gbType);
  rbAlap = new QRadioButton(QStringLiteral("Alappont koordináta jegyzék"));
  rbReszlet = new QRadioButton(QStringLiteral("Részletpont koordináta jegyzék"));
  rb4000 = new QRadioButton(QStringLiteral("1:4000 koordináta jegyzék"));
  rbAlap->setObjectName(QStringLiteral("rbAlap"));
  rbReszlet->setObjectName(QStringLiteral("rbReszlet"));
  rb4000->setObjectName(QStringLiteral("rb4000"));
  rbAlap->setChecked(true);
  tl->addWidget(rbAlap, 0, 0);
  tl->addWidget(rbReszlet, 0, 1);
  tl->addWidget(rb4000, 1, 0);
  cmb4000 = new QComboBox;
  cmb4000->setObjectName(QStringLiteral("cmb4000"));
  tl->addWidget(cmb4000, 1, 1);
  top->addWidget(gbType);

  // The lists hold up to every number of the list: models, not items one by one.
  sheets_ = new QStringListModel(this);
  // One model serves both the start and the end box: a single refill updates the two, and equal
  // row numbers mean the same point in each.
  numbers_ = new QStringListModel(this);
  cmb4000->setModel(sheets_);
  auto* grid = new QGridLayout;
  cmbStartPsz = new QComboBox;
  cmbEndPsz = new QComboBox;
  cmbStartPsz->setObjectName(QStringLiteral("cmbStartPsz"));
  cmbEndPsz->setObjectName(QStringLiteral("cmbEndPsz"));
  cmbStartPsz->setModel(numbers_);
  cmbEndPsz->setModel(numbers_);
  grid->addWidget(new QLabel(QStringLiteral("Kezdőpont:")), 0, 0);
  grid->addWidget(cmbStartPsz, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Végpont:")), 0, 2);
  grid->addWidget(cmbEndPsz, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Vetületi rendszer:")), 1, 0);
  cmbVet = new QComboBox;
  cmbVet->setObjectName(QStringLiteral("cmbVet"));
  for (const char* v : {"EOV", "HDR", "HKR", "HER", "SZG", "VNR", "-Minden vetületi rendszer-"})
    cmbVet->addItem(QString::fromUtf8(v));
  grid->addWidget(cmbVet, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Dátum:")), 2, 0);
  dtpStartDate = new QDateTimeEdit(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
  // The end is midnight at the start of tomorrow, so today's points are within the default range.
  // Opened on 5 March, it stands at 6 March 0:00, later than a point stored on 5 March at 14:30.
  // The display format shows only the date.
  dtpEndDate = new QDateTimeEdit(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
  dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
  dtpEndDate->setObjectName(QStringLiteral("dtpEndDate"));
  for (QDateTimeEdit* d : {dtpStartDate, dtpEndDate}) {
    d->setDisplayFormat(QStringLiteral("yyyy.MM.dd."));
    d->setCalendarPopup(true);
  }
  grid->addWidget(dtpStartDate, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("-tól")), 2, 2);
  grid->addWidget(dtpEndDate, 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("-ig")), 2, 4);
  grid->addWidget(new QLabel(QStringLiteral("Forrás:")), 3, 0);
  cmbSrc = new QComboBox;
  cmbSrc->setObjectName(QStringLiteral("cmbSrc"));
  for (const std::string& s : KrdSrcNames) cmbSrc->addItem(Q(s));
  cmbSrc->addItem(QStringLiteral("-Minden forrás-"));
  cmbSrc->setCurrentIndex(kAllSrc);
  grid->addWidget(cmbSrc, 3, 1, 1, 3);
  top->addLayout(grid);
  cbMkj = new QCheckBox(QStringLiteral("Munka koordináta jegyzék"));
  cbMkj->setObjectName(QStringLiteral("cbMkj"));
  top->addWidget(cbMkj);
  auto* sub = new QGridLayout;
  sub->addWidget(new QLabel(QStringLiteral("Koordináta jegyzék alcíme:")), 0, 0);
  edtAlcim = new QLineEdit(QStringLiteral("Alappontok"));
  edtAlcim->setObjectName(QStringLiteral("edtAlcim"));
  sub->addWidget(edtAlcim, 0, 1);
  sub->addWidget(new QLabel(QStringLiteral("Kezdő oldalszám:")), 1, 0);
  udStartPage = new QSpinBox;
  udStartPage->setObjectName(QStringLiteral("udStartPage"));
  udStartPage->setRange(1, 32767);
  udStartPage->setValue(1);
  sub->addWidget(udStartPage, 1, 1);
  top->addLayout(sub);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnPrint = new QPushButton(QStringLiteral("Nyomtat..."));
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  btnPrint->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Bezár"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(btnPrint);
  buttons->addWidget(btnClose);
  top->addLayout(buttons);

  connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  // A switch of type toggles two buttons, one off and one on. Reacting only to the one turned on
  // runs TypeChanged once per switch.
  for (QRadioButton* r : {rbAlap, rbReszlet, rb4000})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) TypeChanged();
    });
  connect(cmb4000, &QComboBox::currentIndexChanged, this, [this] {
    // The sheet matters only for type 2. Without this test, filling the sheet list on showing
    // would overwrite the subtitle of the other types.
    if (ListType() != 2) return;
    edtAlcim->setText(cmb4000->currentText());
    FillNumberLists();
  });
}

void TfrmKjPrint::Execute(QWidget* parent) {
  TfrmKjPrint dlg(parent);
  dlg.exec();
}

// Sheets come before numbers, because for type 2 the number list depends on the sheet selected.
void TfrmKjPrint::showEvent(QShowEvent* e) {
  FillSheetList();
  FillNumberLists();
  // The clamp keeps the preset on a real system: -1 would select entry 0 and 9 would select entry
  // 5. "All systems" is thus never preset, only chosen by the user.
  cmbVet->setCurrentIndex(std::clamp<int>(Munkater.Vetulet, 0, 5));
  QDialog::showEvent(e);
}

// The codes 0, 1 and 2 also go to KjNumberList and into Params, so their meaning has to stay the
// same in all of these places.
int TfrmKjPrint::ListType() const { return rb4000->isChecked() ? 2 : (rbReszlet->isChecked() ? 1 : 0); }

void TfrmKjPrint::FillSheetList() {
  sheets_->setStringList(ToList(KjSheetList(KoordList.Items())));
  if (sheets_->rowCount() > 0) cmb4000->setCurrentIndex(0);
}

// Preselects the whole range, first to last: three numbers give rows 0 and 2. With no numbers both
// boxes get -1, that is, no selection.
void TfrmKjPrint::FillNumberLists() {
  numbers_->setStringList(ToList(KjNumberList(KoordList.Items(), ListType(), S(cmb4000->currentText()))));
  const int n = numbers_->rowCount();
  cmbStartPsz->setCurrentIndex(n > 0 ? 0 : -1);
  cmbEndPsz->setCurrentIndex(n - 1);
}

// Replaces the subtitle on every change of type, including one the user has typed, and refills the
// number range for the new type.
void TfrmKjPrint::TypeChanged() {
  const int t = ListType();
  if (t == 0) edtAlcim->setText(QStringLiteral("Alappontok"));
  else if (t == 1) edtAlcim->setText(QStringLiteral("Részletpontok"));
  else {
    edtAlcim->setText(cmb4000->currentText());
    cmb4000->setFocus();
  }
  FillNumberLists();
}

TKjPrintParams TfrmKjPrint::Params() const {
  TKjPrintParams p;
  p.Type = ListType();
  p.Sheet = S(cmb4000->currentText());
  p.StartPsz = S(cmbStartPsz->currentText());
  p.EndPsz = S(cmbEndPsz->currentText());
  // -1 stands for no restriction: entry 6 becomes -1, entry 2 stays 2. An empty selection is
  // already -1.
  p.Vetulet = cmbVet->currentIndex() >= kAllVet ? -1 : cmbVet->currentIndex();
  p.StartDate = ToDateTime(dtpStartDate->dateTime());
  p.EndDate = ToDateTime(dtpEndDate->dateTime());
  // A box without a selection also counts as all sources.
  p.Forras = cmbSrc->currentIndex() >= kAllSrc || cmbSrc->currentIndex() < 0 ? -1 : cmbSrc->currentIndex();
  p.Mkj = cbMkj->isChecked();
  p.Maxtiz = Options.Maxtiz;
  return p;
}

void TfrmKjPrint::btnPrintClick() {
  // This has to come before the range test, since with empty lists both indexes are -1 and would
  // pass it.
  if (KoordList.Count() == 0 || numbers_->rowCount() == 0) {
    MsgError("Nics mit nyomtatni");
    return;
  }
  // Compares positions in the shared list, not the numbers as text. Start row 3 with end row 1 is
  // refused; equal rows are accepted as a range of one point.
  if (cmbEndPsz->currentIndex() < cmbStartPsz->currentIndex()) {
    MsgError("Érvénytelen intervallum");
    return;
  }
  const TKjPrintParams p = Params();
  TextListPrint job;
  // The call fills two parts of the job: the lines through its return value and the list header
  // through the pointer.
  job.lines = KjPrintLines(KoordList.Items(), p, &job.listHeader);
  if (job.lines.empty()) {
    MsgError("Nem találtam a feltételeknek megfelelő pontokat");
    return;
  }
  job.info = "Vetület: " + S(cmbVet->currentText());
  job.title = "Koordináta jegyzék";
  job.subtitle = S(edtAlcim->text());
  job.startPage = udStartPage->value();
  job.jobNumber = "";
  GetTextListPrinter()(job);
}

}  // namespace kv
