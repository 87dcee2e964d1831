/*
 * Carries out with Qt widgets what core code asks of its user-interface port: message boxes, a
 * status text, a progress window and dialogs looked up by name. Event pumping goes through
 * PumpEvents, which counts its nesting in g_pumpDepth and reports g_closeWaiting, so a long
 * operation learns between two steps that the program wants to close. The progress methods share
 * one dialog held by a QPointer, because events handled in between may destroy it. The status text
 * is kept in status_ and shown on at most one target.
 */
#include "ui/qtuiport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>

#include <climits>
#include <stdexcept>

#include "ui/eventpump.h"
#include "uilang/messagebox.h"
#include "ui/tfrmmyinfolist.h"
#include "ui/tfrmmyinputbox.h"

namespace kv {

namespace {
// Greater than zero while a scope is open; scopes nest, so 2 means a pump within a pump.
int g_pumpDepth = 0;
bool g_closeWaiting = false;
}  // namespace

EventPumpScope::EventPumpScope() { ++g_pumpDepth; }
EventPumpScope::~EventPumpScope() { --g_pumpDepth; }

bool PumpEvents() {
  const EventPumpScope scope;
  QCoreApplication::processEvents();
  // Read after the events ran, so a close asked for during this very call is already reported.
  return g_closeWaiting;
}

int EventPumpDepth() { return g_pumpDepth; }
void SetCloseWaiting(bool waiting) { g_closeWaiting = waiting; }
bool CloseWaiting() { return g_closeWaiting; }

QWidget* ActiveParent() {
  if (QWidget* m = QApplication::activeModalWidget()) return m;
  return QApplication::activeWindow();
}


QtUiPort::QtUiPort() {
  // The dialogs of this library that core operations ask for; later windows register themselves.
  RegisterInputBox(*this);
  RegisterInfoList(*this);
  if (auto* app = QCoreApplication::instance())
    quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { quitting_ = true; });
}

// The quit connection has no receiver object that would end it, and its lambda holds this, so it
// must be cut before the port is gone.
QtUiPort::~QtUiPort() {
  ProgressEnd();
  QObject::disconnect(quitConnection_);
}

void QtUiPort::Message(MsgKind kind, const std::string& text, const std::string& caption) {
  // The error boxes carry the warning sign, as the warnings do.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (kind) {
    case MsgKind::Error:
    case MsgKind::Warning: icon = QMessageBox::Warning; break;
    case MsgKind::Info: icon = QMessageBox::Information; break;
    case MsgKind::Question: icon = QMessageBox::Question; break;
    case MsgKind::Plain: icon = QMessageBox::NoIcon; break;
  }
  QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, ActiveParent());
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(QMessageBox::Ok);
  KeepCaptionWhole(box);
  box.exec();
}

bool QtUiPort::Question(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  ActiveParent());
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Yes)->setText("&Igen");
  box.button(QMessageBox::No)->setText("&Nem");
  box.setDefaultButton(QMessageBox::Yes);
  // Esc and the close box answer No.
  box.setEscapeButton(QMessageBox::No);
  KeepCaptionWhole(box);
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void QtUiPort::SetStatusText(const std::string& text) {
  status_ = text;
  if (statusLabel_) {
    statusLabel_->setText(Q(text));
    // Painted at once, since the operation that set the text may not return to the event loop for
    // a while.
    statusLabel_->repaint();
  } else if (statusBar_) {
    if (text.empty())
      statusBar_->clearMessage();
    else
      statusBar_->showMessage(Q(text));
    statusBar_->repaint();
  }
}

// The two targets exclude each other; the stored text is shown again so that the new one does not
// start blank.
void QtUiPort::SetStatusTarget(QLabel* label) {
  statusLabel_ = label;
  statusBar_ = nullptr;
  SetStatusText(status_);
}

void QtUiPort::SetStatusTarget(QStatusBar* bar) {
  statusBar_ = bar;
  statusLabel_ = nullptr;
  SetStatusText(status_);
}

bool QtUiPort::PumpMessages() {
  const bool closing = PumpEvents();
  return quitting_ || closing;
}

void QtUiPort::ProgressBegin(const std::string& caption, int64_t max) {
  ProgressEnd();
  progressMax_ = max < 0 ? 0 : max;
  // The dialog counts in int, so a larger maximum is cut to INT_MAX and ProgressStep scales the
  // positions to match.
  const int top = progressMax_ > INT_MAX ? INT_MAX : static_cast<int>(progressMax_);
  progress_ = new QProgressDialog(Q(caption), "Mégsem", 0, top, ActiveParent());
  progress_->setWindowTitle(kAppTitle);
  progress_->setWindowModality(Qt::ApplicationModal);
  progress_->setMinimumDuration(400);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  const EventPumpScope scope;
  progress_->setValue(0);
}

bool QtUiPort::ProgressStep(int64_t position) {
  // Without a progress window nothing can be cancelled, so the caller is told to go on.
  if (!progress_) return true;
  int64_t v = position;
  // With a maximum of 4294967294, position 2147483647 is half way and becomes 1073741823.
  if (progressMax_ > INT_MAX) v = static_cast<int64_t>(static_cast<double>(position) / progressMax_ * INT_MAX);
  if (v < 0) v = 0;
  if (v > progress_->maximum()) v = progress_->maximum();
  {
    const EventPumpScope scope;  // a modal dialog dispatches events in setValue
    progress_->setValue(static_cast<int>(v));
  }
  PumpEvents();
  // The dialog may have gone while the events ran (the program closing).
  return progress_ && !progress_->wasCanceled();
}

// Works also when no window is open or the dialog's parent has already deleted it; ProgressBegin
// relies on that.
void QtUiPort::ProgressEnd() {
  if (progress_) {
    progress_->close();
    delete progress_.data();
  }
  progress_ = nullptr;
}

// A second registration under the same name replaces the first.
void QtUiPort::RegisterDialog(const std::string& name, DialogHandler handler) {
  dialogs_[name] = std::move(handler);
}

void QtUiPort::UnregisterDialog(const std::string& name) { dialogs_.erase(name); }

std::any QtUiPort::RunDialog(const std::string& name, const std::any& request) {
  auto it = dialogs_.find(name);
  if (it == dialogs_.end()) throw std::logic_error("A párbeszédablak nem nyitható meg: " + name);
  return it->second(request);
}

}  // namespace kv
