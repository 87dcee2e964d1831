// The workspace dialog: a new workspace ("Új munkaterület létrehozása") or the open one's
// description ("Munkaterület módosítása"). The operations themselves are GUI-free
// (core/workspace.h); the static members below pass straight to them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class TfrmMunkater : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMunkater(QWidget* parent = nullptr);

  enum class Mode { New, Modify };

  // The dialog in new mode, modally; true when a workspace was created (and opened).
  bool NewWorkspace();
  // The dialog in modify mode for the open workspace; nothing when none is open.
  bool ModifyWorkspace();

  static bool CreateWorkspace(const std::string& Name, const std::string& Munkaszam, double Datum,
                              const std::vector<std::string>& Leiras, int32_t Vetulet, const std::string& Alapszint);
  static bool OpenWorkspace(const std::string& Name);
  static void DeleteWorkspace();
  static void ArchiveWorkspace();
  static void RestoreWorkspace();
  static void ShowInfo();

  Mode CurrentMode() const { return mode_; }
  // The description as lines (a final empty line dropped).
  std::vector<std::string> DescriptionLines() const;

  QLineEdit* edtNev;
  QLineEdit* edtMunkaszam;
  QComboBox* cmbVetulet;
  QComboBox* cmbAlapszint;
  QPlainTextEdit* mmoDesc;
  QDateEdit* dtpDate;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void btnOKClick();
  void btnCancelClick();

 private:
  Mode mode_ = Mode::New;
};

// The one dialog of the program, made on first use.
TfrmMunkater& frmMunkater();

}  // namespace kv
