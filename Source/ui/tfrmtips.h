// The tips window "Tippek és trükkök": one random tip of the tips archive kovandor.tip in the
// resource folder (entries are RTF documents, shown and saved through report/rtftext). In maintainer mode a double click on the picture
// shows the editing toolbar: new tip, edit, save, delete, bold, italic, underline, lists.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QToolBar;

namespace kv {

class TZLBArchive;

class TfrmTips : public QDialog {
  Q_OBJECT
 public:
  // archiveFile: empty = kovandor.tip in the resource folder (ResourceFolder()).
  explicit TfrmTips(QWidget* parent = nullptr, const std::string& archiveFile = {});
  ~TfrmTips() override;

  void ShowRandomTip();
  void btnNewClick();
  void btnEditClick();
  void btnSaveClick();
  void btnDelClick();
  void btnCloseClick();
  void ToggleEditBar();  // the maintainer's double click on the picture

  const std::string& TipName() const { return tipName_; }
  int TipCount() const;

  QTextBrowser* Rtf;
  QCheckBox* cbTips;
  QPushButton* btnNext;
  QPushButton* btnClose;
  QToolBar* tbEdit;
  QLabel* Image2;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Finish();  // what every way of closing does, once

  std::unique_ptr<TZLBArchive> zlb_;
  std::string tipName_;
  bool closed_ = false;
};

}  // namespace kv
