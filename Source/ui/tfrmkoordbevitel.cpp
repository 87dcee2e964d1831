/*
 * Runs the dialog that enters, edits or shows one coordinate record, and a smaller one that
 * converts between X, Y, Z and latitude, longitude, height. NewPoint, EditRecord and EditPoint set
 * mode_, fill the fields and wait in Run, while btnOKClick builds Result from the fields and
 * accepted_ tells the caller whether to take it. For a stored record, shown_ and the shown texts
 * remember what was displayed, so that untouched fields can keep their exact values. CheckAgainst
 * has to come before NewPoint if the proposed number is to skip numbers already in a list. The
 * point number settings live in the shared Options and outlast the dialog.
 */
#include "ui/tfrmkoordbevitel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "core/pointstore.h"
#include "kvvetulet/kvvetulet.h"
#include "ui/edithelpers.h"
#include "ui/pointrows.h"

namespace kv {

namespace {

QString Q8(const std::string& s) { return QString::fromStdString(s); }
std::string S8(const QString& s) { return s.toStdString(); }

// The row index is what gets stored in Vetulet and compared with kVetW84, so changing the order
// would change the meaning of stored records.
const char* const kVetItems[] = {"EOV", "HDR", "HKR", "HÉR", "SZG", "VNR", "WGS84"};

// A null filter makes a free text field. The filter object is shared by the numeric fields and
// belongs to the dialog, not to the edit.
QLineEdit* NewEdit(QWidget* parent, const char* name, NumericKeyFilter* numeric) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (numeric) e->installEventFilter(numeric);
  return e;
}

// A wrapped note that asks the layout for the height its words need at the width it has, so the
// rows below it move down and the dialog grows instead of the note running over the next field
// (a tab page does not follow a label's height for its width by itself).
class TNoteLabel : public QLabel {
 public:
  TNoteLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
  QSize minimumSizeHint() const override {
    QSize s = QLabel::minimumSizeHint();
    // Before the first layout the width is 0 and there is nothing to wrap to, so the plain hint
    // stands. The same holds in sizeHint.
    if (width() > 0) s.setHeight(std::max(s.height(), heightForWidth(width())));
    return s;
  }
  QSize sizeHint() const override {
    QSize s = QLabel::sizeHint();
    if (width() > 0) s.setHeight(std::max(s.height(), heightForWidth(width())));
    return s;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // Only a new width changes the wrapping. Asking for a new layout on a height change too would
    // answer the layout's own resize with another request.
    if (e->size().width() != e->oldSize().width()) updateGeometry();
  }
};

}  // namespace

TfrmKoordBevitel::TfrmKoordBevitel(QWidget* owner) : QDialog(owner) {
  setObjectName("frmKoordBevitel");
  setWindowTitle("Koordináta bevitel");
  auto* numeric = new NumericKeyFilter(this);

  auto* group = new QGroupBox("A pont tulajdonságai", this);
  pages = new QTabWidget(group);
  pages->setTabPosition(QTabWidget::South);

  auto* p1 = new QWidget(pages);
  auto* f1 = new QFormLayout(p1);
  edtPsz = NewEdit(p1, "edtPsz", nullptr);
  edtPsz->setMaxLength(static_cast<int>(kPszLen));
  edtPsz->setToolTip("Megadása kötelező");
  MakeUpperCaseEdit(edtPsz);
  edtY = NewEdit(p1, "edtY", numeric);
  edtY->setToolTip("Megadása kötelező");
  edtX = NewEdit(p1, "edtX", numeric);
  edtX->setToolTip("Megadása kötelező");
  edtH = NewEdit(p1, "edtH", numeric);
  lblNoHeight = new TNoteLabel(QString::fromUtf8(kNoHeightNote), p1);
  lblNoHeight->setObjectName("lblNoHeight");
  lblExists = new TNoteLabel(QString(), p1);
  lblExists->setObjectName("lblExists");
  lblExists->setStyleSheet("color: #b00000");
  lblExists->hide();
  cmbJel = new QComboBox(p1);
  cmbJel->setObjectName("cmbJel");
  cmbJel->setEditable(true);
  // A typed code is used for the record but is not added to the list of choices.
  cmbJel->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& j : Options.PontjelLista) cmbJel->addItem(Q8(j));
  if (cmbJel->count() > 0) cmbJel->setCurrentIndex(0);
  cmbJel->lineEdit()->setMaxLength(static_cast<int>(kJelLen));
  MakeUpperCase(cmbJel);
  cbApt = new QCheckBox("Alappont", p1);
  cbApt->setObjectName("cbApt");
  cbApt->setChecked(true);
  cmbVet = new QComboBox(p1);
  cmbVet->setObjectName("cmbVet");
  for (const char* v : kVetItems) cmbVet->addItem(QString::fromUtf8(v));
  cmbVet->setCurrentIndex(0);
  btnW84 = new QPushButton("Fi La h", p1);
  btnW84->setObjectName("btnW84");
  btnW84->setToolTip("WGS84 ellipszoidi koordináták megadása");
  btnW84->setAutoDefault(false);
  cmbSrc = new QComboBox(p1);
  cmbSrc->setObjectName("cmbSrc");
  for (const std::string& s : KrdSrcNames) cmbSrc->addItem(Q8(s));
  cmbSrc->setCurrentIndex(0);
  dtpDate = new QDateTimeEdit(ToQDateTime(Now()), p1);
  dtpDate->setObjectName("dtpDate");
  dtpDate->setDisplayFormat("yyyy.MM.dd. H:mm:ss");
  dtpDate->setCalendarPopup(true);

  f1->addRow("Pontszám:", edtPsz);
  f1->addRow(QString(), lblExists);
  f1->addRow("Y:", edtY);
  f1->addRow("X:", edtX);
  f1->addRow("Z:", edtH);
  f1->addRow(QString(), lblNoHeight);
  f1->addRow("Pontjel:", cmbJel);
  f1->addRow(QString(), cbApt);
  auto* vetRow = new QHBoxLayout;
  vetRow->addWidget(cmbVet, 1);
  vetRow->addWidget(btnW84);
  f1->addRow("Vetület:", vetRow);
  f1->addRow("Forrás:", cmbSrc);
  f1->addRow("Dátum:", dtpDate);
  pages->addTab(p1, "A pont jellemzői");

  auto* p2 = new QWidget(pages);
  auto* f2 = new QFormLayout(p2);
  edtPszNov = NewEdit(p2, "edtPszNov", numeric);
  MarkWholeNumberField(edtPszNov);
  edtPszNov->setText("1");
  edtAlapY = NewEdit(p2, "edtAlapY", numeric);
  edtAlapX = NewEdit(p2, "edtAlapX", numeric);
  edtAlapZ = NewEdit(p2, "edtAlapZ", numeric);
  for (QLineEdit* e : {edtAlapY, edtAlapX, edtAlapZ}) e->setText("0.000");
  edtMjk = NewEdit(p2, "edtMjk", nullptr);
  edtMjk->setMaxLength(static_cast<int>(kKoordTextLen));
  edtMjk->setToolTip("Mérési jegyzzőkönyv oldalszáma");
  edtSzjk = NewEdit(p2, "edtSzjk", nullptr);
  edtSzjk->setMaxLength(static_cast<int>(kKoordTextLen));
  edtSzjk->setToolTip("Számítási jegyzőkönyv oldalszáma");
  edtEpsz = NewEdit(p2, "edtEpsz", nullptr);
  edtEpsz->setMaxLength(static_cast<int>(kKoordTextLen));
  edtEpsz->setToolTip("Számítási jegyzőkönyv oldalszáma");
  MakeUpperCaseEdit(edtEpsz);
  btnTorol = new QPushButton("Töröl", p2);
  btnTorol->setObjectName("btnTorol");
  btnTorol->setToolTip("Alap Y, X és Z koordináta törlése");
  btnAlkalmaz = new QPushButton("Alkalmaz", p2);
  btnAlkalmaz->setObjectName("btnAlkalmaz");
  f2->addRow("Pontszám növekmény:", edtPszNov);
  f2->addRow("Alap Y koordináta:", edtAlapY);
  f2->addRow("Alap X koordináta:", edtAlapX);
  f2->addRow("Alap Z koordináta:", edtAlapZ);
  f2->addRow("Mérési jkv:", edtMjk);
  f2->addRow("Számítási jkv:", edtSzjk);
  f2->addRow("Eredeti Psz:", edtEpsz);
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(btnTorol);
  baseRow->addWidget(btnAlkalmaz);
  f2->addRow(baseRow);
  pages->addTab(p2, "Egyéb beállítások");

  auto* gl = new QVBoxLayout(group);
  gl->addWidget(pages);

  btnOK = NamedButton(this, "OK", "btnOK");
  btnBezar = NamedButton(this, "Bezár", "btnBezar");
  // With autoDefault off no button takes Enter on behalf of a text field; keyPressEvent decides
  // what Enter does.
  for (QPushButton* b : {btnTorol, btnAlkalmaz, btnOK, btnBezar}) b->setAutoDefault(false);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(group);
  AddCommandRow(lay, btnOK, btnBezar, false);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnBezar, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnAlkalmaz, &QPushButton::clicked, this, [this] { btnAlkalmazClick(); });
  connect(btnTorol, &QPushButton::clicked, this, [this] { btnTorolClick(); });
  connect(btnW84, &QPushButton::clicked, this, [this] { btnW84Click(); });
  // The note looks a point up by number and projection together, so a new projection can make it
  // appear or vanish just as a new number can.
  connect(cmbVet, &QComboBox::currentIndexChanged, this, [this] {
    UpdateW84Button();
    UpdateExists();
  });
  connect(edtPsz, &QLineEdit::textChanged, this, [this] { UpdateExists(); });
  // The projection was chosen before the signal was connected, so the button's first state has to
  // be set by hand.
  UpdateW84Button();
}

void TfrmKoordBevitel::UpdateW84Button() { btnW84->setVisible(cmbVet->currentIndex() == kVetW84); }

// Keeps the pointer, not a copy, so the list must live as long as the dialog uses it. With null
// there is no note on existing points, no search for a free number and no stored height to keep.
void TfrmKoordBevitel::CheckAgainst(const TKoordList* list, bool okAsks) {
  list_ = list;
  okAsks_ = okAsks;
  UpdateExists();
}

namespace {

// What OK then does with the stored point, as the point-store settings say.
std::string PointStoreWord(bool okAsks) {
  // The question is announced only if both the caller and the settings ask for it; otherwise the
  // fixed rule below applies.
  if (okAsks && Options.PointStoreAsk) return "OK után a program megkérdezi, mit tároljon.";
  // Any value other than 0 and 2 counts as overwriting.
  switch (Options.PointStore) {
    case 0: return "OK után a tárolt pont marad meg.";
    case 2: return "OK után a két pont középértéke kerül tárolásra.";
    default: return "OK után az új pont felülírja a tároltat.";
  }
}

}  // namespace

// Shows or hides the note that the typed number is already stored. It applies to new points only,
// since an edited record would find itself in the list. A missing list, an empty number or no
// chosen projection gives -1, which hides the note.
void TfrmKoordBevitel::UpdateExists() {
  const int32_t vet = cmbVet->currentIndex();
  const int32_t i = list_ && mode_ == Mode::New && vet >= 0 && !edtPsz->text().isEmpty()
                        ? IndexOfPointIn(*list_, NormalizePsz(S8(edtPsz->text())), vet)
                        : -1;
  if (i < 0) {
    lblExists->clear();
    lblExists->hide();
    return;
  }
  const TKoord& p = (*list_)[i];
  lblExists->setText(Q8("Ez a pontszám már szerepel a koordinátajegyzékben: Y=" + RealToText(0, 3, p.Y) +
                        " X=" + RealToText(0, 3, p.X) + " Z=" + RealToText(0, 3, p.Z) + ". " + PointStoreWord(okAsks_)));
  lblExists->show();
  // The note's rows push the fields below down; the dialog grows with them (its layout's minimum).
  lblExists->updateGeometry();
  if (layout()) layout()->activate();
}

// The same dialog object can run several times, so the result is cleared before each one. The
// caller gets accepted_ rather than the code from exec, and only btnOKClick sets it.
bool TfrmKoordBevitel::Run() {
  accepted_ = false;
  UpdateW84Button();
  pages->setCurrentIndex(0);
  edtPsz->setFocus();
  exec();
  return accepted_;
}

// Proposes a number, clears the coordinates and the code, and waits for the user. P is written
// only after OK. The kind, projection, source, date and the texts of the second page are not reset
// here, so they carry over from the point before.
bool TfrmKoordBevitel::NewPoint(TKoord& P) {
  mode_ = Mode::New;
  setWindowTitle("Új pont bevitele");
  std::string psz;
  Options.GetNextPointNumber(psz);
  // The first number on from the next one that the list does not hold; each look-up goes through
  // the list's index. As many steps as the list has points always reach a free number.
  if (list_ && Options.PszInc != 0 && cmbVet->currentIndex() >= 0) {
    const int32_t vet = cmbVet->currentIndex();
    std::string next = psz;
    // With an increment of 1 and a proposal of 101, a list that holds 101 and 102 in this
    // projection leads to 103. The count bounds the loop, so it ends even if the numbers start to
    // repeat.
    for (int64_t n = 0; n <= list_->Count() && IndexOfPointIn(*list_, NormalizePsz(next), vet) >= 0; ++n) {
      // The text must survive the trip to a number and back: 007 would return as 7, so stepping it
      // would change its form.
      if (IntToText(TextToInt(next)) != next) break;  // not a plain number: proposed as it stands
      // The sum is made in 64 bits because adding the increment near the end of the 32-bit range
      // would overflow.
      next = IntToText(static_cast<int32_t>(static_cast<int64_t>(TextToInt(next)) + Options.PszInc));
    }
    // The loop can also stop on an occupied number, by the break or the step limit. Then the
    // original proposal stays.
    if (IndexOfPointIn(*list_, NormalizePsz(next), vet) < 0) psz = next;
  }
  edtPsz->setText(Q8(psz));
  // Shows the increment in force, replacing text that was typed earlier but not applied.
  edtPszNov->setText(Q8(IntToText(Options.PszInc)));
  for (QLineEdit* e : {edtY, edtX, edtH}) e->clear();
  cmbJel->setEditText(QString());
  if (!Run()) return false;
  P = Result;
  return true;
}

void TfrmKoordBevitel::ShowRecord(const TKoord& p, int decimals) {
  shown_ = p;
  edtPsz->setText(Q8(p.Psz));
  shownY_ = Q8(RealToText(0, decimals, p.Y));
  shownX_ = Q8(RealToText(0, decimals, p.X));
  shownZ_ = Q8(RealToText(0, decimals, p.Z));
  edtY->setText(shownY_);
  edtX->setText(shownX_);
  edtH->setText(shownZ_);
  cmbJel->setEditText(Q8(p.Jel));
  cbApt->setChecked(p.Apt != 0);
  // A projection outside the list selects no row. btnOKClick then leaves the stored value alone,
  // so an unknown code survives an edit; the source below works the same way.
  cmbVet->setCurrentIndex(p.Vetulet >= 0 && p.Vetulet <= kVetW84 ? p.Vetulet : -1);
  cmbSrc->setCurrentIndex(p.Forras < cmbSrc->count() ? p.Forras : -1);
  dtpDate->setDateTime(ToQDateTime(p.Datum));
  edtMjk->setText(Q8(p.Mjk));
  edtSzjk->setText(Q8(p.Szjk));
  edtEpsz->setText(Q8(p.ErPsz));
}

// P is replaced only after OK. The coordinates are shown with the number of decimals set in
// Options.
bool TfrmKoordBevitel::EditRecord(TKoord& P) {
  mode_ = Mode::Edit;
  setWindowTitle(Q8("Pont módosítás: " + P.Psz + " [" + VetuletName(P.Vetulet) + "]"));
  ShowRecord(P, Options.Maxtiz);
  if (!Run()) return false;
  P = Result;
  return true;
}

// Finds the point by number and projection and displays it. The return is false on both paths, so
// a caller cannot tell a missing point from a shown one by it.
bool TfrmKoordBevitel::EditPoint(const std::string& Psz, int32_t Vetulet) {
  mode_ = Mode::Show;
  TKoord p;
  if (!FindPointVet(Psz, Vetulet, p)) {
    MsgError("Nincs ilyen pontszám!");
    return false;
  }
  setWindowTitle(Q8("Pont módosítás: " + Psz + " [" + VetuletName(Vetulet) + "]"));
  ShowRecord(p, 3);
  Run();
  return false;
}

// Checks and reads everything before touching any state, so a bad field leaves the dialog open
// with its contents intact. Result is filled before the fields are cleared and the number moves
// on, because it is built from those fields.
void TfrmKoordBevitel::btnOKClick() {
  // The order of the rows decides which empty field is reported first. The height is not among
  // them.
  const struct {
    QLineEdit* edit;
    const char* message;
  } required[] = {{edtPsz, "Üres Pontszám mező!"}, {edtY, "Üres Y koordináta mező!"}, {edtX, "Üres X koordináta mező!"}};
  for (const auto& r : required)
    if (r.edit->text().isEmpty()) {
      MsgError(r.message);
      r.edit->setFocus();
      return;
    }
  // True for a shown point as well as for an edited one; both came through ShowRecord.
  const bool edit = mode_ != Mode::New;
  // A coordinate whose text was not touched keeps the stored value: editing the code alone
  // must not round the point to the decimals shown.
  auto value = [&](QLineEdit* e, const QString& shownText, double stored, double& v) {
    if (edit && e->text() == shownText) {
      v = stored;
      return true;
    }
    return ReadNumber(e, NumberRange::Real(), v);
  };
  double y = 0, x = 0, z = 0;
  // Reading stops at the first field that fails, so the user gets one complaint at a time.
  if (!value(edtY, shownY_, shown_.Y, y) || !value(edtX, shownX_, shown_.X, x) || !value(edtH, shownZ_, shown_.Z, z))
    return;
  // Starting from the stored record keeps the members that have no field in this dialog. A new
  // point starts from an empty record.
  TKoord r = edit ? shown_ : TKoord{};
  // The field's own limit counts characters, but this string is UTF-8, where an accented letter
  // takes two bytes, so the length is limited again here.
  r.Psz = Utf8Left(S8(edtPsz->text()), kPszLen);
  // Adds the base set by btnAlkalmazClick: with BaseY at 650000, a typed 123.45 becomes 650123.45.
  // The base is 0 in effect when short coordinates are not in use.
  r.Y = y + BaseY;
  r.X = x + BaseX;
  r.Z = z + BaseZ;
  // A kind byte other than 0 and 1 stays while the box still says "Alappont".
  if (!(edit && cbApt->isChecked() && shown_.Apt != 0)) r.Apt = cbApt->isChecked() ? 1 : 0;
  r.Jel = Utf8Left(S8(cmbJel->currentText()), kJelLen);
  // With no row selected the index is -1, and the value already in r stays.
  if (cmbVet->currentIndex() >= 0) r.Vetulet = cmbVet->currentIndex();
  if (cmbSrc->currentIndex() >= 0) r.Forras = static_cast<uint8_t>(cmbSrc->currentIndex());
  const double date = FromQDateTime(dtpDate->dateTime());
  // The picker keeps whole seconds; an untouched date keeps its stored fraction.
  if (!(edit && dtpDate->dateTime() == ToQDateTime(shown_.Datum))) r.Datum = date;
  r.Mjk = Utf8Left(S8(edtMjk->text()), kKoordTextLen);
  r.Szjk = Utf8Left(S8(edtSzjk->text()), kKoordTextLen);
  r.ErPsz = Utf8Left(S8(edtEpsz->text()), kKoordTextLen);
  // A new point without height over a stored one keeps the stored height.
  if (mode_ == Mode::New && list_) KeepStoredHeight(r, *list_, Munkater.Vetulet);
  Result = r;
  for (QLineEdit* e : {edtY, edtX, edtH}) e->clear();
  // Only a new point moves the proposed next number on; an edit of an old one leaves it.
  if (mode_ == Mode::New && TextToInt(S8(edtPsz->text())) != 0) {
    // The series continues from the number actually used, even if the user typed another than the
    // one proposed. Texts that read as 0 do not take part.
    Options.StartPsz = S8(edtPsz->text());
    Options.AdvancePointNumber();
    edtPsz->setText(Q8(Options.StartPsz));
  }
  if (mode_ == Mode::Show) {
    reject();  // shown only: nothing is handed back
    return;
  }
  accepted_ = true;
  accept();
}

// All four fields are read into locals first, so one bad field leaves every earlier setting in
// force. The increment goes to the shared Options, while the bases stay with this dialog.
void TfrmKoordBevitel::btnAlkalmazClick() {
  int32_t inc = 0;
  double y = 0, x = 0, z = 0;
  if (!ReadNumber(edtPszNov, NumberRange::Whole(), inc) || !ReadNumber(edtAlapY, NumberRange::Real(), y) ||
      !ReadNumber(edtAlapX, NumberRange::Real(), x) || !ReadNumber(edtAlapZ, NumberRange::Real(), z))
    return;
  Options.PszInc = inc;
  BaseY = y;
  BaseX = x;
  BaseZ = z;
}

// Resets the texts only. BaseY, BaseX and BaseZ keep their values until btnAlkalmazClick reads the
// fields.
void TfrmKoordBevitel::btnTorolClick() {
  for (QLineEdit* e : {edtAlapY, edtAlapX, edtAlapZ}) e->setText("0.000");
}

void TfrmKoordBevitel::btnW84Click() {
  TfrmFiLah f(this);
  // The call takes X before Y, the reverse of the order on the page. Unless it is accepted, the
  // fields here stay as they were.
  if (!f.Execute(S8(edtPsz->text()), TextToReal(S8(edtX->text())), TextToReal(S8(edtY->text())),
                 TextToReal(S8(edtH->text()))))
    return;
  // Texts are copied over as they stand, with the height field here receiving Z. A text that
  // differs from the one first shown then counts as typed when btnOKClick reads it.
  edtX->setText(f.edtX->text());
  edtY->setText(f.edtY->text());
  edtH->setText(f.edtZ->text());
}

void TfrmKoordBevitel::keyPressEvent(QKeyEvent* e) {
  // Enter moves on to the next field; on a button it presses the button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // The key goes no further than this handler, so QDialog never sees Enter and cannot close the
    // window with it.
    if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
      b->click();
    else
      focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

TfrmFiLah::TfrmFiLah(QWidget* owner) : QDialog(owner) {
  setObjectName("frmFiLah");
  setWindowTitle("WGS84 koordiáták");
  auto* numeric = new NumericKeyFilter(this);
  auto* group = new QGroupBox(" EUREF 89 / WGS84  ", this);
  auto* g = new QGridLayout(group);
  auto edit = [&](const char* name, const char* hint = nullptr, int maxLen = 0) {
    QLineEdit* e = NewEdit(group, name, numeric);
    if (hint) e->setToolTip(QString::fromUtf8(hint));
    if (maxLen) e->setMaxLength(maxLen);
    // This second filter lets the dialog see focus changes, from which it learns which group the
    // user is typing in.
    e->installEventFilter(this);
    return e;
  };
  edtX = edit("edtX");
  edtY = edit("edtY");
  edtZ = edit("edtZ");
  edtFiFok = edit("edtFiFok", "Fok", 3);
  edtFiPerc = edit("edtFiPerc", "Perc", 3);
  edtFiMp = edit("edtFiMp", "Másodperc");
  edtLaFok = edit("edtLaFok", "Fok", 3);
  edtLaPerc = edit("edtLaPerc", "Perc", 3);
  edtLaMp = edit("edtLaMp", "Másodperc");
  edtH = edit("edtH");
  g->addWidget(new QLabel("X=", group), 0, 0);
  g->addWidget(edtX, 0, 1, 1, 3);
  g->addWidget(new QLabel("Y=", group), 1, 0);
  g->addWidget(edtY, 1, 1, 1, 3);
  g->addWidget(new QLabel("Z=", group), 2, 0);
  g->addWidget(edtZ, 2, 1, 1, 3);
  g->addWidget(new QLabel(QString::fromUtf8("φ"), group), 3, 0);
  g->addWidget(edtFiFok, 3, 1);
  g->addWidget(edtFiPerc, 3, 2);
  g->addWidget(edtFiMp, 3, 3);
  g->addWidget(new QLabel(QString::fromUtf8("λ"), group), 4, 0);
  g->addWidget(edtLaFok, 4, 1);
  g->addWidget(edtLaPerc, 4, 2);
  g->addWidget(edtLaMp, 4, 3);
  g->addWidget(new QLabel("h=", group), 5, 0);
  g->addWidget(edtH, 5, 1, 1, 3);
  btnOK = NamedButton(this, "OK", "btnOK");
  btnBezar = NamedButton(this, "Bezár", "btnBezar");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(group);
  AddCommandRow(lay, btnOK, btnBezar, false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnBezar, &QPushButton::clicked, this, &QDialog::reject);
  // Each conversion writes into the other group, and setText fires textChanged there too. Mode
  // stops the echo: while it is 1, only X, Y, Z drive the conversion, and while it is 2, only the
  // angles and h do. Without it the result would be converted back over the field being typed in.
  for (QLineEdit* e : {edtX, edtY, edtZ})
    connect(e, &QLineEdit::textChanged, this, [this] {
      if (Mode == 1) XYZToGeographic();
    });
  for (QLineEdit* e : {edtFiFok, edtFiPerc, edtFiMp, edtLaFok, edtLaPerc, edtLaMp, edtH})
    connect(e, &QLineEdit::textChanged, this, [this] {
      if (Mode == 2) GeographicToXYZ();
    });
}

// Starts from the given X, Y, Z and fills the angles from them. The return is true only on OK; the
// caller then reads the converted texts straight from the edits.
bool TfrmFiLah::Execute(const std::string& Psz, double X, double Y, double Z) {
  setWindowTitle(Q8("WGS84 koordiáták: " + Psz));
  edtX->setText(Q8(RealToText(0, 3, X)));
  edtY->setText(Q8(RealToText(0, 3, Y)));
  edtZ->setText(Q8(RealToText(0, 3, Z)));
  Mode = 1;
  // Called directly, since the handlers convert only if Mode was already 1 while the texts were
  // being set.
  XYZToGeographic();
  // Puts the middle of this window over the middle of its parent.
  if (QWidget* o = parentWidget()) move(o->geometry().center() - rect().center());
  return exec() == QDialog::Accepted;
}

// Sets the direction of conversion from the field that gets the focus. The event is only watched
// and goes on to the base class, so the edit still receives it.
bool TfrmFiLah::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn) {
    if (o == edtX || o == edtY || o == edtZ)
      Mode = 1;
    else
      Mode = 2;
  }
  return QDialog::eventFilter(o, e);
}

void TfrmFiLah::XYZToGeographic() {
  const double x = TextToReal(S8(edtX->text())), y = TextToReal(S8(edtY->text())), z = TextToReal(S8(edtZ->text()));
  // The product is 0 as soon as one coordinate is 0; then nothing is converted and the angles keep
  // their earlier texts.
  if (x * y * z == 0) return;
  double phi = 0, lambda = 0, h = 0;
  EurToWgs(x, y, z, &phi, &lambda, &h);
  // Degrees, minutes and seconds of the angle, the seconds rounded to the six decimals shown
  // before the split, so 59.9999997" carries into the minute instead of showing as 60".
  auto split = [](double rad, QLineEdit* d, QLineEdit* m, QLineEdit* s) {
    const double deg = RadToDeg(rad);
    // The sign goes onto every part, not just the degrees: -0.5 degrees becomes 0 and -30, where a
    // sign on the degrees alone would be lost. GeographicToXYZ adds the parts up and gets -0.5
    // again.
    const double sign = deg < 0 ? -1 : 1;
    // Counts whole millionths of a second. For 47.5125 degrees that is 171045000000, which splits
    // into 47 degrees, 30 minutes and 45 seconds. Such counts do not fit in 32 bits.
    const auto micro = static_cast<int64_t>(std::llround(std::fabs(deg) * 3600e6));
    const int64_t dd = micro / 3600'000000, mm = micro / 60'000000 % 60;
    const double ss = static_cast<double>(micro % 60'000000) / 1e6;
    d->setText(Q8(IntToText(static_cast<int32_t>(sign * static_cast<double>(dd)))));
    m->setText(Q8(IntToText(static_cast<int32_t>(sign * static_cast<double>(mm)))));
    s->setText(Q8(RealToText(0, 6, sign * ss)));
  };
  split(phi, edtFiFok, edtFiPerc, edtFiMp);
  split(lambda, edtLaFok, edtLaPerc, edtLaMp);
  edtH->setText(Q8(RealToText(0, 3, h)));
}

// The reverse way: the parts are summed with their own signs, so 47, 30, 45 gives 47.5125. A
// negative angle needs the sign on each part, since -16 with 30 minutes means -15.5 and not -16.5.
void TfrmFiLah::GeographicToXYZ() {
  auto angle = [](QLineEdit* d, QLineEdit* m, QLineEdit* s) {
    return TextToReal(S8(d->text())) + TextToReal(S8(m->text())) / 60 + TextToReal(S8(s->text())) / 3600;
  };
  const double lat = angle(edtFiFok, edtFiPerc, edtFiMp), lon = angle(edtLaFok, edtLaPerc, edtLaMp);
  // A latitude or longitude of 0 converts nothing and leaves X, Y, Z as they were.
  if (lat * lon == 0) return;
  double x = 0, y = 0, z = 0;
  // The angles are summed in degrees, while the conversion takes radians.
  WgsToEur(DegToRad(lat), DegToRad(lon), TextToReal(S8(edtH->text())), &x, &y, &z);
  edtX->setText(Q8(RealToText(0, 3, x)));
  edtY->setText(Q8(RealToText(0, 3, y)));
  edtZ->setText(Q8(RealToText(0, 3, z)));
}

}  // namespace kv
