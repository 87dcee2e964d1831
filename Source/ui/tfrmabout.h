// The about window "Névjegy": program name, version, maker and the support links.
#pragma once

#include <QDialog>

class QLabel;

namespace kv {

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
  QLabel* ProductName;
  QLabel* Version;
  QLabel* lblWeb;
  QLabel* lblMail;

  // The support addresses: the deployment settings About/Web and About/Mail (DeploySetting).
  static QString SupportWeb();
  static QString SupportMail();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

}  // namespace kv
