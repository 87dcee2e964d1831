/*
 * Moves the program settings between the global Options, with PontjelTabla and UserKrdSrcNames
 * beside it, and the controls of a paged dialog. The constructor builds the controls, loads the
 * ini file and fills the pages; a later showing fills them again from memory. OK and "Alkalmaz"
 * first run NumbersOk, then CopyControlsToOptions writes everything back and saves it, while
 * optional hooks pass the layers, the scale and the auto-save interval to other windows. Edits to
 * codes, colours and the logo stay in the controls until that copy, so "Mégsem" leaves the
 * settings as they were.
 */
#include "ui/tfrmoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/edithelpers.h"

namespace kv {

namespace fs = std::filesystem;

TfrmOptions* frmOptions = nullptr;

// Each value is the scale's denominator in thousands: 0.25 is 1:250, 4 is 1:4 000, 100 is 1:100
// 000. The position alone links a value to its item in cmbGraphScale, so both lists must keep the
// same length and order.
const std::array<double, 9> TfrmOptions::kScales = {0.25, 0.5, 1, 2, 4, 10, 25, 50, 100};

// ---- settings dialog

namespace {

// Serves both as the tooltip of the greyed folder controls and as the message of
// btnSelectProjDirClick.
const char* const kProjectsLockedText =
    "A munkaterületek mappáját csak akkor lehet megváltoztatni, ha nincs megnyitott munkaterület.";

// Point-store policies: 0 keep, 1 new, 2 mean; any other value acts as 1.
int ShownPolicy(int32_t policy) { return policy >= 0 && policy <= 2 ? policy : 1; }

}  // namespace

// BuildPages comes first because everything after it, the ask functions included, uses the
// controls it creates. The ini file is read before the controls are filled, so that they show the
// stored values. The hooks for the plan view and the auto-save timer are still empty here; the
// copy tests setAutoSave before calling it.
TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
  frmOptions = this;
  setObjectName("frmOptions");
  setWindowTitle("Program beállítások");
  BuildPages();
  askSaveCodesFile = [this] {
    return QFileDialog::getSaveFileName(this, "Pontkódok mentése", QString::fromStdString(Options.Projects),
                                        "Kovandor pontkódok (*.kvpk)");
  };
  askOpenCodesFile = [this] {
    return QFileDialog::getOpenFileName(this, "Pontkódok betöltése", QString::fromStdString(Options.Projects),
                                        "Kovandor pontkódok (*.kvpk)");
  };
  askLogoFile = [this] {
    return QFileDialog::getOpenFileName(
        this, "Logo", edtLogo->text(),
        "Mind (*.png *.jpg *.jpeg *.bmp *.ico);;JPEG Image File (*.jpg *.jpeg);;Bitképek (*.bmp);;Ikonok (*.ico)");
  };
  askProjectsFolder = [this] {
    return QFileDialog::getExistingDirectory(
        this, "Válassza ki azt a mappát amelyben a munkatarületeket tárolni kívánja", edtProjects->text());
  };
  Options.LoadFromIni();
  CopyOptionsToControls();
  SetPage(0);
}

// The list and the stack are linked by signals both ways, but setting an index that is already
// current emits nothing, so the second call ends the exchange.
void TfrmOptions::SetPage(int page) {
  pages->setCurrentIndex(page);
  lvOptMenu->setCurrentRow(page);
}

int TfrmOptions::Page() const { return pages->currentIndex(); }

// Refilling from Options discards what was typed before an earlier "Mégsem". The workspace may
// also have been opened, closed or changed since the last showing, so the folder lock and the
// reduction message are worked out anew.
void TfrmOptions::showEvent(QShowEvent* e) {
  CopyOptionsToControls();
  // Greyed while a workspace is open, and the field says why.
  const bool open = Munkater.IsOpen();
  const QString why = open ? QString::fromUtf8(kProjectsLockedText) : QString();
  edtProjects->setEnabled(!open);
  edtProjects->setToolTip(why);
  btnSelectProjDir->setEnabled(!open);
  btnSelectProjDir->setToolTip(open ? why : QString("Könyvtár választás"));
  lvOptMenu->setCurrentRow(pages->currentIndex());
  UpdateReductionInfo();
  QDialog::showEvent(e);
}

// BuildPages installs this filter on imgLogo, a label that has no click signal of its own.
// Returning true ends the handling of the mouse event there; everything else goes on to QDialog.
bool TfrmOptions::eventFilter(QObject* o, QEvent* e) {
  if (o == imgLogo && (e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::MouseButtonRelease)) {
    imgLogoDblClick();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// Reductions need both a mean height above zero and a projection other than 5, which the message
// calls VNR. With a mean of 120 and projection 1 the text is green and ends in 120.0. With
// projection 5 the projection is named as the cause, whatever the mean is; the last branch is left
// for a mean of zero or less.
void TfrmOptions::UpdateReductionInfo() {
  const double zm = GetMeanZ();
  // Works on a copy of the label's palette, so that the colours other than the text's stay as they
  // are.
  QPalette pal = lblVetredInfo->palette();
  if (zm > 0 && Munkater.Vetulet != 5) {
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
    lblVetredInfo->setText(QString::asprintf("Rendben. A redukciók számíthatók. Átlagos magasság=%0.1f", zm));
    lblVetredInfo->setToolTip(QString());
  } else if (Munkater.Vetulet == 5) {
    pal.setColor(QPalette::WindowText, Qt::red);
    lblVetredInfo->setText("Hiba! A redukciók nem számíthatók. Vetületi rendszer=VNR");
    lblVetredInfo->setToolTip("Vetület nélküli rendszerben nem lehet vetületi redukciót számítani.");
  } else {
    pal.setColor(QPalette::WindowText, Qt::red);
    lblVetredInfo->setText(QString::asprintf("Hiba! A redukciók nem számíthatók. Átlagos magasság=%0.1f", zm));
    lblVetredInfo->setToolTip("Az aktuális vetületi rendszerben nincs tárolva adott magasságú pont.");
  }
  lblVetredInfo->setPalette(pal);
}

// The label states the opposite of the chosen type: index 1, "részletpont", makes the remaining
// points "alappont". Index 0, and also no selection (-1), gives the other text.
void TfrmOptions::rptFeltTypeChange() {
  lblRptOther->setText(rptFeltType->currentIndex() == 1 ? "egyébként minden pont alappont lesz."
                                                        : "egyébként minden pont részletpont lesz.");
}

// The values read are thrown away, as this is a check only; CopyControlsToOptions converts the
// texts again. The && chain stops at the first refused field, so one message appears at a time, in
// this order and not in the order of the pages.
bool TfrmOptions::NumbersOk() {
  double real = 0;
  int32_t whole = 0;
  // An auto-save interval of a day at most; a page of at least one line.
  return ReadNumber(edtRefCf, NumberRange::Real(), real) && ReadNumber(edtTszVet, NumberRange::Real(0), real) &&
         ReadNumber(edtErrDistLimit, NumberRange::Real(0), real) && ReadNumber(edtPszInc, NumberRange::Whole(), whole) &&
         ReadNumber(edtPageLen, NumberRange::Whole(1, 100000), whole) &&
         ReadNumber(edtAutoSave, NumberRange::Whole(1, 1440), whole);
}

// The check stands before the copy, so a refused field leaves Options untouched and the dialog
// open. setupLayers runs after the copy because the layer settings it is meant to show are in
// Options by then.
void TfrmOptions::btnOKClick() {
  if (!NumbersOk()) return;
  CopyControlsToOptions();
  if (setupLayers) setupLayers();
  accept();
}

// Like OK, but the dialog stays open and is refilled from Options. The refill shows the values as
// they were taken over: the sign list of cmbPontJel follows the edited code table, and an emptied
// source name comes back as "?".
void TfrmOptions::btnApplyClick() {
  if (!NumbersOk()) return;
  CopyControlsToOptions();
  if (setupLayers) setupLayers();
  CopyOptionsToControls();
}

// Reads the table as it stands on the page, unsaved edits included, from top to bottom. A cell
// without an item counts as empty text.
std::vector<std::pair<std::string, std::string>> TfrmOptions::PointCodeRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 0; r < vlePontjel->rowCount(); ++r) {
    auto text = [&](int c) { return vlePontjel->item(r, c) ? vlePontjel->item(r, c)->text().toStdString() : ""; };
    rows.emplace_back(text(0), text(1));
  }
  return rows;
}

namespace {
std::string S8(const QLineEdit* e) { return e->text().toStdString(); }
QString Q8(const std::string& s) { return QString::fromStdString(s); }
// Counts UTF-16 units and not the bytes of the UTF-8 string, so an "ő", two bytes long, counts as
// one and is not cut in half. A text of 21 letters with n = 20 loses its last letter; a shorter
// one is returned unchanged.
std::string Cut(const std::string& s, size_t n) {
  const QString q = QString::fromStdString(s);
  return q.size() <= static_cast<qsizetype>(n) ? s : q.left(static_cast<qsizetype>(n)).toStdString();
}
}  // namespace

// Takes the number fields without checking them, so a caller must have had true from NumbersOk
// first. Hooks are called as soon as their own values are in Options, and the ini file is written
// at the end, when all the fields are set.
void TfrmOptions::CopyControlsToOptions() {
  // 1. the point-code table
  PontjelTabla.clear();
  // Both lists are rebuilt from the same rows: PontjelTabla keeps the pairs, PontjelLista the
  // signs alone, in table order and with repeated signs kept. The latter fills cmbPontJel.
  Options.PontjelLista.clear();
  for (const auto& [code, sign] : PointCodeRows()) {
    PontjelTabla.push_back({code, sign});
    Options.PontjelLista.push_back(sign);
  }
  Options.MjkKodPontjel = cbMjkPontjel->isChecked();
  // 2-3. colours and layers
  Options.Hatter = shpWin->Color();
  Options.Kijeloles = shpSel->Color();
  Options.Halo = shpGrid->Color();
  // The index is the layer's place in Options.Foliak and in the control arrays. These stored names
  // carry no accents, unlike the captions on the page, and overwrite Nev at each copy.
  static const char* const layerNames[5] = {"Alappontok", "Reszletpontok", "Teruletszamitas", "Kulsoirany",
                                            "Reszletmeres"};
  for (int i = 0; i < 5; ++i) {
    Tlayer& l = Options.Foliak[i];
    l.Nev = layerNames[i];
    l.Be = cbLay[i]->isChecked();
    l.Szin = shp[i]->Color();
    // The lists start at "1", so index 2 means a width of 3. The same step of one turns the index
    // of cmbTh into the letter size.
    l.Vonalvastagsag = static_cast<uint8_t>(cmbLw[i]->currentIndex() + 1);
    l.Betumeret = static_cast<uint8_t>(cmbTh[i]->currentIndex() + 1);
    l.Betutipus = cmbStyle[i]->currentText().toStdString();
  }
  // 4. detail-point rules
  Options.RptPszMin = Cut(S8(rptPszMin), 20);
  Options.RptPszMax = Cut(S8(rptPszMax), 20);
  Options.RptKodMin = Cut(S8(rptKodMin), 20);
  Options.RptKodMax = Cut(S8(rptKodMax), 20);
  // A combo box without a selection gives -1, which would become 255 in a uint8_t; max turns it
  // into 0, the first choice.
  Options.RptFelt = static_cast<uint8_t>(std::max(0, rptFelt->currentIndex()));
  Options.RptFeltTip = static_cast<uint8_t>(std::max(0, rptFeltType->currentIndex()));
  // 5. reductions and limits
  Options.RefCf = TextToReal(S8(edtRefCf));
  Options.TszVetDst = TextToReal(S8(edtTszVet));
  Options.UseRefCf = cbRefCf->isChecked();
  Options.DoTszVet = cbTszVet->isChecked();
  Options.LogRed = cbLogRed->isChecked();
  Options.UjHalozat = rbNew->isChecked();
  Options.SulyTav = rbSulyTav->isChecked();
  // 6.
  Options.Maxtiz = static_cast<uint8_t>(udMaxtiz->value());
  Options.Maxang = static_cast<uint8_t>(udMaxAng->value());
  Options.GWF = cbGwf->isChecked();
  Options.Projects = S8(edtProjects);
  Options.CloseNotify = cbCloseNotify->isChecked();
  Options.ShowPointCode = cbShowPointCode->isChecked();
  Options.Drawing = cbAllowDrawing->isChecked();
  // 7. user sources
  for (int i = 0; i < 5; ++i) {
    // "?" stands on the page for a source without a name and is stored as empty text; spaces
    // around a name are dropped first, so " ? " is empty too.
    const QTableWidgetItem* it = vleUsrKrdSrc->item(i, 1);
    const std::string name = it ? it->text().trimmed().toStdString() : "";
    UserKrdSrcNames[i] = name == "?" ? std::string() : name;
  }
  SetUserKrdSrcNames(UserKrdSrcNames);
  // 8.
  Options.LogoFilename = S8(edtLogo);
  Options.LogoUse = cbLogo->isChecked();
  Options.ErrDistLimit = TextToReal(S8(edtErrDistLimit));
  Options.ErrShowMessage = cbErrShowMessage->isChecked();
  Options.ErrDistGraph = cbErrDistGraph->isChecked();
  Options.DistLimit = S8(edtDistLimit);
  Options.TavGraphMode = 0;
  for (int i = 0; i < 3; ++i)
    if (rgTavGraphMode[i]->isChecked()) Options.TavGraphMode = i;
  // 9. scale: the plan view follows a changed one
  if (cmbGraphScale->currentIndex() >= 0) Options.GraphScale = kScales[cmbGraphScale->currentIndex()];
  // The comparison spares the plan view a redraw when its scale is already the chosen one: at 2
  // with 4 chosen the hook is called, at 4 it is not.
  if (planScale && setPlanScale && planScale() != Options.GraphScale) setPlanScale(Options.GraphScale);
  // 10.
  Options.StartPsz = S8(edtStartPsz);
  Options.UjPontJel = cmbPontJel->currentText().toStdString();
  Options.PszInc = TextToInt(S8(edtPszInc));
  Options.PageLen = TextToInt(S8(edtPageLen));
  // The index itself is the policy number. A stored 3 was shown as 1 by ShownPolicy, so it is
  // saved as 1, which has the same effect.
  Options.PointStore = cmbPointStore->currentIndex();
  Options.PointStoreZ = cmbPointSoreZ->currentIndex();
  Options.PointStoreDist = edtPointStoreDist->value();
  Options.PointStoreAsk = chkPointStoreAsk->isChecked();
  // 11.
  Options.AutoSave = cbAutoSave->isChecked();
  Options.AutoSaveTime = TextToInt(S8(edtAutoSave));
  if (setAutoSave) setAutoSave(Options.AutoSave, Options.AutoSaveTime);
  // 12.
  Options.Tips = cbTips->isChecked();
  Options.CalcRptZ = cbCalcRptZ->isChecked();
  Options.AutoUpdate = cbAutoUpdate->isChecked();
  // 13.
  Options.SaveToIni();
}

// The reverse of CopyControlsToOptions, and the two must cover the same settings: a field missing
// here would be saved with whatever its control happens to hold. It does more than display, since
// it also calls setAutoSave and clears a logo whose file is gone.
void TfrmOptions::CopyOptionsToControls() {
  vlePontjel->setRowCount(0);
  for (const TPontjelRow& r : PontjelTabla) {
    const int row = vlePontjel->rowCount();
    vlePontjel->insertRow(row);
    SetCodeRow(vlePontjel, row, Q8(r.Kod), Q8(r.Pontjel));
  }
  cbMjkPontjel->setChecked(Options.MjkKodPontjel);
  shpWin->SetColor(Options.Hatter);
  shpSel->SetColor(Options.Kijeloles);
  shpGrid->SetColor(Options.Halo);
  for (int i = 0; i < 5; ++i) {
    const Tlayer& l = Options.Foliak[i];
    cbLay[i]->setChecked(l.Be);
    shp[i]->SetColor(l.Szin);
    // The clamp keeps a stored value inside the five items before it becomes an index: 0 gives
    // index 0 and 9 gives index 4. The letter size below is treated alike with 25 items.
    cmbLw[i]->setCurrentIndex(std::clamp<int>(l.Vonalvastagsag, 1, 5) - 1);
    cmbTh[i]->setCurrentIndex(std::clamp<int>(l.Betumeret, 1, 25) - 1);
    // A font this system lacks stays the layer's choice: it is offered in its sorted place, so
    // that the list shows it and OK writes it back unchanged.
    const QString font = Q8(l.Betutipus);
    if (!font.isEmpty() && cmbStyle[i]->findText(font) < 0) {
      int at = 0;
      // Ignores case as the sorting in BuildPages does. With Arial, Courier and Verdana in the
      // list, Century stops at Courier and goes in at 1.
      while (at < cmbStyle[i]->count() && QString::compare(cmbStyle[i]->itemText(at), font, Qt::CaseInsensitive) < 0)
        ++at;
      cmbStyle[i]->insertItem(at, font);
    }
    cmbStyle[i]->setCurrentIndex(cmbStyle[i]->findText(font));
  }
  rptPszMin->setText(Q8(Options.RptPszMin));
  rptPszMax->setText(Q8(Options.RptPszMax));
  rptKodMin->setText(Q8(Options.RptKodMin));
  rptKodMax->setText(Q8(Options.RptKodMax));
  // A stored value above 1 matches no item, so nothing is selected.
  rptFelt->setCurrentIndex(Options.RptFelt < 2 ? Options.RptFelt : -1);
  rptFeltType->setCurrentIndex(Options.RptFeltTip < 2 ? Options.RptFeltTip : -1);
  // Called directly because the combo box emits no signal when its index stays the same, and the
  // label would keep its old or empty text.
  rptFeltTypeChange();
  edtRefCf->setText(Q8(RealToText(0, 3, Options.RefCf)));
  edtTszVet->setText(Q8(RealToText(0, 1, Options.TszVetDst)));
  cbRefCf->setChecked(Options.UseRefCf);
  cbTszVet->setChecked(Options.DoTszVet);
  cbLogRed->setChecked(Options.LogRed);
  rbNew->setChecked(Options.UjHalozat);
  rbOld->setChecked(!Options.UjHalozat);
  rbSulyTav->setChecked(Options.SulyTav);
  rbSulyEgyseg->setChecked(!Options.SulyTav);
  udMaxtiz->setValue(Options.Maxtiz);
  udMaxAng->setValue(Options.Maxang);
  cbGwf->setChecked(Options.GWF);
  edtProjects->setText(Q8(Options.Projects));
  cbCloseNotify->setChecked(Options.CloseNotify);
  cbShowPointCode->setChecked(Options.ShowPointCode);
  cbAllowDrawing->setChecked(Options.Drawing);
  for (int i = 0; i < 5; ++i)
    vleUsrKrdSrc->item(i, 1)->setText(UserKrdSrcNames[i].empty() ? QString("?") : Q8(UserKrdSrcNames[i]));
  SetUserKrdSrcNames(UserKrdSrcNames);
  // With the error code, exists returns false instead of throwing, so an unreadable path is
  // treated like a missing file. In that case the logo is also removed from Options; the ini file
  // keeps it until the next save.
  std::error_code ec;
  if (!Options.LogoFilename.empty() && fs::exists(fs::path(Options.LogoFilename), ec)) {
    edtLogo->setText(Q8(Options.LogoFilename));
    cbLogo->setChecked(Options.LogoUse);
    LoadLogoPicture(Q8(Options.LogoFilename));
  } else {
    edtLogo->clear();
    cbLogo->setChecked(false);
    imgLogo->clear();
    Options.LogoFilename.clear();
    Options.LogoUse = false;
  }
  edtErrDistLimit->setText(Q8(RealToText(0, Options.Maxtiz, Options.ErrDistLimit)));
  cbErrShowMessage->setChecked(Options.ErrShowMessage);
  cbErrDistGraph->setChecked(Options.ErrDistGraph);
  edtDistLimit->setText(Q8(Options.DistLimit));
  // The setChecked(true) is what moves the choice; unchecking the selected button of an exclusive
  // group has no effect by itself.
  for (int i = 0; i < 3; ++i) rgTavGraphMode[i]->setChecked(Options.TavGraphMode == i);
  for (size_t i = 0; i < kScales.size(); ++i)
    if (kScales[i] == Options.GraphScale) cmbGraphScale->setCurrentIndex(static_cast<int>(i));
  edtStartPsz->setText(Q8(Options.StartPsz));
  // The list is emptied before refilling, or the signs would pile up at each showing. The text is
  // set last and may be a sign outside the list, since the box is editable.
  cmbPontJel->clear();
  for (const std::string& s : Options.PontjelLista) cmbPontJel->addItem(Q8(s));
  cmbPontJel->setCurrentText(Q8(Options.UjPontJel));
  edtPszInc->setText(QString::number(Options.PszInc));
  edtPageLen->setText(QString::number(Options.PageLen));
  // A policy outside the list (3, a new workspace's) acts as "Új" and is shown so.
  cmbPointStore->setCurrentIndex(ShownPolicy(Options.PointStore));
  cmbPointSoreZ->setCurrentIndex(ShownPolicy(Options.PointStoreZ));
  edtPointStoreDist->setValue(Options.PointStoreDist);
  chkPointStoreAsk->setChecked(Options.PointStoreAsk);
  cbAutoSave->setChecked(Options.AutoSave);
  edtAutoSave->setText(QString::number(Options.AutoSaveTime));
  if (setAutoSave) setAutoSave(Options.AutoSave, Options.AutoSaveTime);
  cbTips->setChecked(Options.Tips);
  cbCalcRptZ->setChecked(Options.CalcRptZ);
  cbAutoUpdate->setChecked(Options.AutoUpdate);
}

// A refused chooser leaves the shape as it was. An accepted colour changes the shape alone;
// Options receives it in CopyControlsToOptions.
void TfrmOptions::ChooseColor(TColorShape* s) {
  TfrmColorSel dlg(this);
  int32_t c = s->Color();
  if (dlg.Execute(c)) s->SetColor(c);
}

// The editor is given the page's table, not Options, so a new code is saved with the rest of the
// page.
void TfrmOptions::tbiNewClick() {
  auto* dlg = new TfrmPontJelEdit(vlePontjel, this);
  dlg->NewCode();
}

void TfrmOptions::tbiEditClick() {
  const int r = vlePontjel->currentRow();
  if (r < 0) return;
  auto* dlg = new TfrmPontJelEdit(vlePontjel, this);
  dlg->EditCode(vlePontjel->item(r, 0)->text().toStdString(), vlePontjel->item(r, 1)->text().toStdString());
}

// Deletes without asking, but from the table alone: Options keeps the code until the next copy.
void TfrmOptions::tbiDelClick() {
  const int r = vlePontjel->currentRow();
  if (r < 0) {
    MsgError("Hiba");
    return;
  }
  vlePontjel->removeRow(r);
}

void TfrmOptions::SavePointCodes(const std::string& file) const {
  std::string text;
  for (const auto& [code, sign] : PointCodeRows()) text += code + "=" + sign + "\r\n";
  WriteFileAtomic(fs::path(file), Utf8ToCp1250(text));
}

// Replaces the rows of the table; Options is not touched. The line is split at its first "=", so
// "A=B=C" gives code A and sign B=C, and "ABCDEFGH=X" is shortened to code ABCDEF. Lines without
// "=" or without a code are skipped, and of two codes equal after shortening the first one stays.
void TfrmOptions::LoadPointCodes(const std::string& file) {
  const std::string text = Cp1250ToUtf8(ReadFileBytes(fs::path(file)));
  vlePontjel->setRowCount(0);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line end is still read; pos then passes the size and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos) continue;
    const QString code = UpperQ(Q8(line.substr(0, eq))).left(6);
    const QString sign = UpperQ(Q8(line.substr(eq + 1))).left(20);
    if (code.isEmpty() || FindCodeRow(vlePontjel, code) >= 0) continue;  // codes stay unique
    const int r = vlePontjel->rowCount();
    vlePontjel->insertRow(r);
    SetCodeRow(vlePontjel, r, code, sign);
  }
}

// An unset function counts as Cancel, like an empty answer. The ending is compared without regard
// to case: "codes" becomes "codes.kvpk", "codes.KVPK" stays.
void TfrmOptions::SavePointCodesDialog() {
  QString file = askSaveCodesFile ? askSaveCodesFile() : QString();
  if (file.isEmpty()) return;
  if (!file.endsWith(".kvpk", Qt::CaseInsensitive)) file += ".kvpk";
  SavePointCodes(file.toStdString());
}

void TfrmOptions::LoadPointCodesDialog() {
  const QString file = askOpenCodesFile ? askOpenCodesFile() : QString();
  if (!file.isEmpty()) LoadPointCodes(file.toStdString());
}

// Fits the picture into the label without distorting it: with the label's 64 by 64 pixels, one of
// 128 by 64 is shown as 64 by 32. A file that is no readable picture empties the label and gives
// false.
bool TfrmOptions::LoadLogoPicture(const QString& file) {
  QPixmap pm(file);
  if (pm.isNull()) {
    imgLogo->clear();
    return false;
  }
  imgLogo->setPixmap(pm.scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  imgLogo->setToolTip(file);
  return true;
}

// Choosing a file also ticks the logo's use. These are changes to the controls, which the next
// copy takes into Options.
void TfrmOptions::imgLogoDblClick() {
  const QString file = askLogoFile ? askLogoFile() : QString();
  if (file.isEmpty()) return;
  edtLogo->setText(file);
  LoadLogoPicture(file);
  cbLogo->setChecked(true);
}

// Tests the workspace itself and does not rely on the button having been greyed at the last
// showing.
void TfrmOptions::btnSelectProjDirClick() {
  if (Munkater.IsOpen()) {
    MsgInfo(kProjectsLockedText);
    return;
  }
  const QString dir = askProjectsFolder ? askProjectsFolder() : QString();
  if (!dir.isEmpty()) edtProjects->setText(dir);
}

}  // namespace kv
