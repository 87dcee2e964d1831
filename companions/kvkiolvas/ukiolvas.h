// The read-out window "Kovandor - PSION/GeoCode kiolvasó": receives the field book a data
// collector sends over a serial line and saves it, byte for byte, as a GeoProfi field book
// (*.mjk) for the main program's import.
//
// The reads run in a thread of their own, so the window answers throughout: "Start" becomes
// "Leállít" while a read-out runs, and stopping it (or closing the window) keeps every byte that
// came, the last partial block too. The bytes stay bytes; they are shown as code page 1250.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serialcom/serialcom.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {

// The lines of received bytes: CR LF, LF or a lone CR ends a line; the bytes are kept.
std::vector<std::string> SplitReceivedLines(const std::string& bytes);
// The bytes as they are saved: every line followed by CR LF.
std::string ReceivedFileText(const std::string& bytes);
// The serial devices offered: "COM1" ... "COM4" with their devices, then the USB serial devices
// found under dev (caption, device).
std::vector<std::pair<std::string, std::string>> SerialPortChoices(const std::string& dev = "/dev");

class TfrmKVKiolvas : public QWidget {
  Q_OBJECT
 public:
  // startFolder: where the save dialog opens (the second argument).
  explicit TfrmKVKiolvas(std::string startFolder = {}, QWidget* parent = nullptr);
  ~TfrmKVKiolvas() override;

  void btnStartClick();  // starts a read-out, or stops the running one
  void btnSaveClick();
  void btnCloseClick();
  void btnOptionsClick();

  // The save dialog (folder, Qt filter) -> the chosen name, empty after Cancel; replaceable.
  std::function<QString(const QString& folder, const QString& filter)> chooseSaveFile;

  bool Running() const { return worker_.joinable(); }
  const std::string& Received() const { return received_; }
  TSerialCom& Com() { return com_; }
  QComboBox* PortList() const { return cmbPort; }
  QComboBox* BaudList() const { return cmbBaud; }
  QLineEdit* TimeoutEdit() const { return edtTimeout; }
  QLabel* Status() const { return Label1; }
  QPlainTextEdit* Memo() const { return Memo1; }
  QPushButton* StartButton() const { return btnStart; }
  QWidget* OptionsPanel() const { return pnlOptions; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void ReadOut();           // the worker thread
  void Deliver();           // in the window: shows what the worker received
  void Finished();          // in the window: the read-out has ended
  void StopReadOut();       // ends a running read-out and waits for it
  void Post(std::function<void()> f);
  void Show(const std::string& bytes);

  std::string startFolder_;
  TSerialCom com_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string incoming_;        // received by the worker, not yet shown
  bool deliveryPosted_ = false; // guarded by lock_
  std::string error_;           // the worker's failure, guarded by lock_
  std::string received_;        // every byte of the read-out
  bool pendingCR_ = false;      // the shown text ended in a CR that an LF may follow

  QPushButton* btnStart = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnOptions = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* pnlOptions = nullptr;
  QComboBox* cmbPort = nullptr;
  QComboBox* cmbBaud = nullptr;
  QLineEdit* edtTimeout = nullptr;
};

}  // namespace kv
