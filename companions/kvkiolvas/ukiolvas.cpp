#include "uilang/messagebox.h"
#include "uilang/numberfield.h"
#include "kvkiolvas/ukiolvas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/atomicfile.h"
#include "common/cp1250.h"

namespace kv {

namespace {

constexpr int kBlock = 64;  // bytes asked for by each read
const char* const kCaption = "Kovandor - PSION/GeoCode kiolvasó";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A whole number, blanks around it allowed.
bool WholeNumber(const QString& text, int& out) {
  const std::string s = text.trimmed().toStdString();
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, out);
  return !s.empty() && ec == std::errc() && end == last;
}

}  // namespace

std::vector<std::string> SplitReceivedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::string ReceivedFileText(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (const std::string& line : SplitReceivedLines(bytes)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> SerialPortChoices(const std::string& dev) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int n = 1; n <= 4; ++n) {
    const std::string device = dev + "/ttyS" + std::to_string(n - 1);
    out.emplace_back("COM" + std::to_string(n) + " (" + device + ")", device);
  }
  std::vector<std::string> usb;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dev, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) usb.push_back(e.path().string());
  }
  std::sort(usb.begin(), usb.end());
  for (const std::string& u : usb) out.emplace_back(u, u);
  return out;
}

TfrmKVKiolvas::TfrmKVKiolvas(std::string startFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), startFolder_(std::move(startFolder)) {
  setObjectName("frmKVKiolvas");
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  btnStart = new QPushButton("Start", this);
  btnStart->setObjectName("btnStart");
  Label1 = new QLabel("...", this);
  Label1->setObjectName("Label1");
  top->addWidget(btnStart);
  top->addWidget(Label1, 1);
  layout->addLayout(top);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  if (!QFontDatabase::hasFamily("Courier New")) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memo1->setFont(mono);
  Memo1->setMinimumSize(560, 320);
  layout->addWidget(Memo1, 1);

  auto* bottom = new QHBoxLayout;
  btnOptions = new QPushButton("Beállítások >", this);
  btnOptions->setObjectName("btnOptions");
  btnSave = new QPushButton("Mentés...", this);
  btnSave->setObjectName("btnSave");
  btnClose = new QPushButton("Kilép", this);
  btnClose->setObjectName("btnClose");
  bottom->addWidget(btnOptions);
  bottom->addStretch(1);
  bottom->addWidget(btnSave);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);

  pnlOptions = new QWidget(this);
  pnlOptions->setObjectName("pnlOptions");
  auto* opt = new QHBoxLayout(pnlOptions);
  cmbPort = new QComboBox(pnlOptions);
  cmbPort->setObjectName("cmbPort");
  cmbPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& [caption, device] : SerialPortChoices()) cmbPort->addItem(Q(caption), Q(device));
  cmbBaud = new QComboBox(pnlOptions);
  cmbBaud->setObjectName("cmbBaud");
  cmbBaud->addItems({"9600", "19200", "38400", "57600", "115200"});
  edtTimeout = new QLineEdit("2", pnlOptions);
  edtTimeout->setObjectName("edtTimeout");
  edtTimeout->setMaximumWidth(60);
  opt->addWidget(new QLabel("Port:", pnlOptions));
  opt->addWidget(cmbPort);
  opt->addWidget(new QLabel("Sebesség:", pnlOptions));
  opt->addWidget(cmbBaud);
  opt->addWidget(new QLabel("Várakozási idő:", pnlOptions));
  opt->addWidget(edtTimeout);
  opt->addWidget(new QLabel("sec", pnlOptions));
  opt->addStretch(1);
  layout->addWidget(pnlOptions);
  pnlOptions->hide();

  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnOptions, &QPushButton::clicked, this, [this] { btnOptionsClick(); });

  chooseSaveFile = [this](const QString& folder, const QString& filter) {
    QFileDialog dlg(this, QString(), folder);
    dlg.setObjectName("SaveDialog1");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filter.split(";;"));
    dlg.setDefaultSuffix("mjk");
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front() : QString();
  };

  // A fixed border: the size the contents need, with the options shown or not.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (QScreen* s = QApplication::primaryScreen()) {
    adjustSize();
    move(s->availableGeometry().center() - rect().center());
  }
}

TfrmKVKiolvas::~TfrmKVKiolvas() {
  StopReadOut();
  com_.Close();
}

void TfrmKVKiolvas::btnOptionsClick() {
  const bool show = pnlOptions->isHidden();
  pnlOptions->setVisible(show);
  btnOptions->setText(show ? "Beállítások <" : "Beállítások >");
}

void TfrmKVKiolvas::btnStartClick() {
  if (Running()) {  // "Leállít": the read-out ends with what came
    stop_ = true;
    com_.AbortRead();
    return;
  }
  int baud = 0;
  int32_t timeout = 0;
  if (!WholeNumber(cmbBaud->currentText(), baud)) {
    kv::ShowMessage(this, QMessageBox::Warning, kCaption, "'" + cmbBaud->currentText() + "' nem érvényes egész szám.");
    return;
  }
  // The field is named in the box, and shown and focused behind it.
  const kv::NumberMessage tell = [this](QWidget* field, const QString& text) {
    pnlOptions->show();
    field->setFocus();
    kv::ShowMessage(this, QMessageBox::Warning, kCaption, text);
  };
  if (!kv::ReadNumberField(edtTimeout, kv::NumberRange::Whole(0).Required(), timeout, tell)) return;
  Memo1->clear();
  received_.clear();
  pendingCR_ = false;
  const int index = std::max(0, cmbPort->currentIndex());
  const std::string device = cmbPort->itemData(index).toString().toStdString();
  com_.Port = uint8_t(std::min(index + 1, 255));
  com_.Device = index < 4 && device == "/dev/ttyS" + std::to_string(index) ? std::string() : device;
  com_.BaudRate = baud;
  com_.RxToConstant = timeout * 1000;
  try {
    if (com_.Connected()) com_.Close();
    com_.Open();
  } catch (const std::exception& e) {
    kv::ShowMessage(this, QMessageBox::Critical, kCaption, Q(e.what()));
    return;
  }
  Label1->setText("Vár... ");
  btnStart->setText("Leállít");
  stop_ = false;
  error_.clear();
  worker_ = std::thread([this] { ReadOut(); });
}

void TfrmKVKiolvas::Post(std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }

// Waits for the first bytes, then reads until a read brings nothing within the time-out (or
// the user stops it); every block goes to the window as it comes.
void TfrmKVKiolvas::ReadOut() {
  std::string block;
  bool receiving = false;
  try {
    while (!stop_) {
      const int n = com_.ReadString(block, kBlock);
      if (n == 0) {
        if (receiving) break;
        continue;
      }
      std::lock_guard<std::mutex> lock(lock_);
      incoming_ += block;
      if (!receiving) {
        receiving = true;
        Post([this] { Label1->setText("Vétel..."); });
      }
      if (!deliveryPosted_) {
        deliveryPosted_ = true;
        Post([this] { Deliver(); });
      }
    }
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(lock_);
    error_ = e.what();
  }
  Post([this] { Finished(); });
}

void TfrmKVKiolvas::Deliver() {
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(lock_);
    bytes.swap(incoming_);
    deliveryPosted_ = false;
  }
  if (bytes.empty()) return;
  received_ += bytes;
  Show(bytes);
}

// Appends bytes to the memo, as code page 1250, a CR LF, LF or lone CR ending a line; a CR at
// the end of one block and the LF at the start of the next make one line end.
void TfrmKVKiolvas::Show(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\n' && pendingCR_) {
      pendingCR_ = false;
      continue;
    }
    pendingCR_ = c == '\r';
    text += c == '\r' ? '\n' : c;
  }
  QScrollBar* bar = Memo1->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  QTextCursor cur(Memo1->document());
  cur.movePosition(QTextCursor::End);
  cur.insertText(Q(Cp1250ToUtf8(text)));
  if (atEnd) bar->setValue(bar->maximum());
}

void TfrmKVKiolvas::Finished() {
  if (worker_.joinable()) worker_.join();
  Deliver();
  std::string error;
  {
    std::lock_guard<std::mutex> lock(lock_);
    error.swap(error_);
  }
  com_.Close();
  btnStart->setText("Start");
  Label1->setText("Kész.");
  if (!error.empty()) kv::ShowMessage(this, QMessageBox::Critical, kCaption, Q(error));
}

void TfrmKVKiolvas::StopReadOut() {
  if (!worker_.joinable()) return;
  stop_ = true;
  com_.AbortRead();
  worker_.join();
  Deliver();  // the bytes of the last, partial block too
}

void TfrmKVKiolvas::btnSaveClick() {
  const QString name = chooseSaveFile(Q(startFolder_), "GeoProfi mérési jegyzőkönyv (*.mjk);;Minden fájl (*.*)");
  if (name.isEmpty()) return;
  try {
    WriteFileAtomic(name.toStdString(), ReceivedFileText(received_));
  } catch (const std::exception& e) {
    kv::ShowMessage(this, QMessageBox::Critical, kCaption, Q(e.what()));
  }
}

void TfrmKVKiolvas::btnCloseClick() { close(); }

void TfrmKVKiolvas::closeEvent(QCloseEvent* e) {
  // The read-out ends first, then the port closes under nobody.
  StopReadOut();
  com_.Close();
  btnStart->setText("Start");
  e->accept();
}

}  // namespace kv
