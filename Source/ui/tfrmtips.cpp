/*
 * Picks one random entry of the tips archive, shows it in a text browser and lets a maintainer
 * change the archive in place. The constructor builds the widgets and opens or creates the
 * archive, and the first tip follows when the window is shown. ShowRandomTip and btnNewClick set
 * tipName_, and saving and deleting act on the entry of that name. Closing by button, Esc or title
 * bar runs through Finish, which stores the check box and closes the archive a single time.
 */
#include "ui/tfrmtips.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "common/cp1250.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/zlbarchive.h"
#include "core/options.h"
#include "report/rtftext.h"
#include "ui/startup.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Drawn in code, so the window needs no image file. The circle spans y 6 to 42 and the grey base
// starts right there at 42; the base is 12 high, and the line at 48 halves it.
QPixmap BulbPicture() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 214, 64));
  p.setPen(QPen(QColor(170, 120, 0), 2));
  p.drawEllipse(QRectF(14, 6, 36, 36));
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(QRectF(24, 42, 16, 12));
  p.drawLine(24, 48, 40, 48);
  return pm;
}

}  // namespace

TfrmTips::TfrmTips(QWidget* parent, const std::string& archiveFile) : QDialog(parent) {
  setObjectName("frmTips");
  setWindowTitle("Tippek és trükkök");
  // Qt deletes the window once it is closed, so it must be created with new, and a pointer kept to
  // it dangles afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  Image2 = new QLabel(this);
  Image2->setPixmap(BulbPicture());
  Image2->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // A QLabel has no double click signal, so the dialog watches its events in eventFilter.
  Image2->installEventFilter(this);
  auto* heading = new QLabel("<b>Tudta-e Ön, hogy...</b>", this);
  QFont f = heading->font();
  f.setPointSize(f.pointSize() + 3);
  heading->setFont(f);
  Rtf = new QTextBrowser(this);
  Rtf->setObjectName("Rtf");
  // Without this the browser would follow a clicked link itself and replace the tip; the link goes
  // to the desktop's handler instead.
  Rtf->setOpenLinks(false);
  connect(Rtf, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
  cbTips = new QCheckBox("Tippek és trükkök megjelenítése a program indításakor", this);
  cbTips->setObjectName("cbTips");
  btnNext = new QPushButton("Következő >", this);
  btnNext->setObjectName("btnNext");
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnNext, &QPushButton::clicked, this, [this] { ShowRandomTip(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

  tbEdit = new QToolBar(this);
  tbEdit->setObjectName("tbEdit");
  // Wraps a toolbar action so that an exception from the archive or RTF code ends in a message and
  // does not escape into Qt's event loop. fn is captured by value because the connection outlives
  // the constructor.
  auto add = [this](const char* name, const QString& text, std::function<void()> fn) {
    QAction* a = tbEdit->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        fn();
      } catch (const std::exception& e) {
        MsgError(e.what());
      }
    });
  };
  add("btnNew", "Új", [this] { btnNewClick(); });
  add("btnEdit", "Szerkeszt", [this] { btnEditClick(); });
  add("btnSave", "Ment", [this] { btnSaveClick(); });
  add("btnDel", "Töröl", [this] { btnDelClick(); });
  tbEdit->addSeparator();
  add("TBXItem6", "Félkövér", [this] {
    QTextCharFormat fmt;
    // Toggles by the weight at the cursor. The merge touches just the property set in fmt, so
    // italic and underline stay as they are; the next two actions work alike.
    fmt.setFontWeight(Rtf->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
    Rtf->mergeCurrentCharFormat(fmt);
  });
  add("TBXItem5", "Dőlt", [this] {
    QTextCharFormat fmt;
    fmt.setFontItalic(!Rtf->fontItalic());
    Rtf->mergeCurrentCharFormat(fmt);
  });
  add("TBXItem4", "Aláhúzott", [this] {
    QTextCharFormat fmt;
    fmt.setFontUnderline(!Rtf->fontUnderline());
    Rtf->mergeCurrentCharFormat(fmt);
  });
  add("TBXItem9", "Felsorolás", [this] { Rtf->textCursor().createList(QTextListFormat::ListDisc); });
  add("TBXItem8", "Számozás", [this] { Rtf->textCursor().createList(QTextListFormat::ListDecimal); });
  add("TBXItem11", "Behúzás csökkentése", [] {});
  add("TBXItem10", "Behúzás növelése", [] {});
  tbEdit->setVisible(false);

  auto* text = new QVBoxLayout;
  text->addWidget(heading);
  text->addWidget(Rtf, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(Image2);
  top->addLayout(text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbTips);
  bottom->addStretch();
  bottom->addWidget(btnNext);
  bottom->addWidget(btnClose);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tbEdit);
  lay->addLayout(top, 1);
  lay->addLayout(bottom);
  resize(520, 300);

  cbTips->setChecked(Options.Tips);
  const std::string file = archiveFile.empty() ? ResourceFolder() + "kovandor.tip" : archiveFile;
  zlb_ = std::make_unique<TZLBArchive>();
  std::error_code ec;
  if (fs::exists(fs::path(file), ec)) {
    try {
      zlb_->OpenArchive(file);
    } catch (const std::exception& e) {
      MsgError(e.what());
      // A failed open may leave the object half set up, so a fresh one takes its place.
      zlb_ = std::make_unique<TZLBArchive>();
    }
  } else {
    zlb_->CreateArchive(file);
  }
}

// Defined here because the header only declares TZLBArchive, and unique_ptr needs the full type to
// delete it.
TfrmTips::~TfrmTips() = default;

// An archive that is not open counts as empty, which leads ShowRandomTip to its placeholder text.
int TfrmTips::TipCount() const { return zlb_->IsOpen() ? zlb_->GetCount() : 0; }

void TfrmTips::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window. They must not draw a new tip, as that would discard text being edited.
  if (!e->spontaneous()) ShowRandomTip();
}

void TfrmTips::ShowRandomTip() {
  const int count = TipCount();
  if (count == 0) {
    Rtf->clear();
    Rtf->setPlainText("még nincsenek tippek...");
    // With no name, btnSaveClick refuses and btnDelClick has nothing to delete.
    tipName_.clear();
    return;
  }
  // bounded excludes its limit: with 3 tips the index is 0, 1 or 2. The same tip may come up twice
  // in a row.
  const int index = static_cast<int>(QRandomGenerator::global()->bounded(count));
  TZLBEntry entry;
  zlb_->GetEntry(index, entry);
  tipName_ = entry.Name;
  std::string data;
  zlb_->ExtractIndexToStream(data, index);
  // An entry that is no RTF document shows as the plain text it is.
  if (LooksLikeRtf(data))
    RtfToDocument(data, *Rtf->document());
  else
    Rtf->setPlainText(QString::fromStdString(Cp1250ToUtf8(data)));
  // Sets the whole text to 10 points whatever sizes the entry carries; merging keeps bold, italic
  // and the other properties.
  QTextCursor all(Rtf->document());
  all.select(QTextCursor::Document);
  QTextCharFormat size;
  size.setFontPointSize(10);
  all.mergeCharFormat(size);
  QTextCursor start(Rtf->document());
  Rtf->setTextCursor(start);
  Rtf->setReadOnly(true);
}

// Only the name and an empty editor are prepared, such as "4711.rtf"; the archive gets the entry
// when btnSaveClick runs.
void TfrmTips::btnNewClick() {
  tipName_ = std::to_string(QRandomGenerator::global()->bounded(2147483647)) + ".rtf";
  Rtf->clear();
  Rtf->setReadOnly(false);
  Rtf->setFocus();
}

// tipName_ stays, so a later save replaces the tip that is on screen.
void TfrmTips::btnEditClick() {
  Rtf->setReadOnly(false);
  Rtf->setFocus();
}

void TfrmTips::btnSaveClick() {
  if (tipName_.empty()) {
    ShowMessage("nincs név");
    return;
  }
  const std::string rtf = DocumentToRtf(*Rtf->document());
  // The old entry goes first, so that the archive holds one entry under this name after AddStream.
  if (zlb_->IndexOfEntry(tipName_) >= 0) {
    std::vector<std::string> list{tipName_};
    zlb_->DeleteFiles(list);
  }
  zlb_->AddStream(tipName_, rtf);
  Rtf->setReadOnly(true);
}

// A new tip that was never saved is not in the archive; deleting it just drops the text and shows
// another tip.
void TfrmTips::btnDelClick() {
  if (!tipName_.empty() && zlb_->IndexOfEntry(tipName_) >= 0) {
    std::vector<std::string> list{tipName_};
    zlb_->DeleteFiles(list);
  }
  ShowRandomTip();
}

void TfrmTips::btnCloseClick() {
  // Updates the running program's option; the ini file is written by Finish, which close() reaches
  // through closeEvent.
  Options.Tips = cbTips->isChecked();
  close();
}

void TfrmTips::ToggleEditBar() {
  if (MaintainerMode()) tbEdit->setVisible(!tbEdit->isVisible());
}

bool TfrmTips::eventFilter(QObject* o, QEvent* e) {
  // Returning true consumes the double click; other events go on to the base class.
  if (o == Image2 && e->type() == QEvent::MouseButtonDblClick) {
    ToggleEditBar();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// Esc arrives here through reject without a close event, so Finish has to be called in both
// places.
void TfrmTips::done(int r) {
  Finish();
  QDialog::done(r);
}

void TfrmTips::closeEvent(QCloseEvent* e) {
  Finish();
  QDialog::closeEvent(e);
}

void TfrmTips::Finish() {
  if (!closed_) {
    // Set before the work, because QDialog::closeEvent can call reject and so come back through
    // done; the second call then does nothing. A failed ini write is reported and the archive is
    // still closed.
    closed_ = true;
    // Every way of closing stores the check box for the next start.
    try {
      TIniFile ini{fs::path(GetIniFileName())};
      ini.WriteBool("Main", "Tips", cbTips->isChecked());
      ini.UpdateFile();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
    zlb_->CloseArchive();
  }
}

}  // namespace kv
