// The designer behind kvrtedit: the page of a template at a zoom, its objects selected, moved and
// resized with the mouse and the arrow keys, a property panel, new objects, delete, undo and save.
#pragma once

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "report/rpttemplate.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QKeyEvent;
class QScrollArea;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

namespace kv {

class TKvrtCanvas;

class TfrmKvrtDesigner : public QDialog {
  Q_OBJECT
 public:
  TfrmKvrtDesigner(const QString& file, RtTemplate t, QWidget* parent);

  // What closing with unsaved changes does.
  enum class CloseAnswer { Save, Discard, Cancel };

  const RtTemplate& Template() const { return t_; }
  QString FileName() const { return file_; }
  int Selected() const { return sel_; }
  void Select(int index);  // -1 = none
  bool Modified() const { return modified_; }
  bool Saved() const { return saved_; }  // the file was written during this session
  // The program's own template (in the resource folder, or a file the user may not write) is
  // never written: "Mentés" on it asks for a file of the user's, proposing SaveProposal().
  bool ReadOnly() const { return readOnly_; }
  QString SaveProposal() const;
  double Zoom() const { return zoom_; }  // screen pixels per template unit
  QWidget* Canvas() const;  // the page view

  // Commands (the toolbar's).
  void AddObject(RtKind kind);
  void DeleteSelected();
  void Undo();
  bool Save();
  bool SaveAs();
  // Moves the selection by dx, dy units; resizes it instead when resize is true.
  void Nudge(double dx, double dy, bool resize);
  // Changes the selected object through f, as one step of undo.
  void Change(const std::function<void(RtObject&)>& f);
  // The page: size in mm (as the sheet stands), orientation, margins in mm. Each is one step of
  // undo; a size or margin that leaves no printable area is refused with a message (false).
  bool SetPageSize(double widthMm, double heightMm);
  bool SetLandscape(bool landscape);
  bool SetMargins(double leftMm, double topMm, double rightMm, double bottomMm);
  // The colour of the selected text, line or shape, as the colour dialog does.
  void ChooseColor();

  // The platform's dialogs; a test puts its own in their place. askSaveFile starts at
  // SaveProposal().
  std::function<QString(const QString& filter)> askSaveFile;  // empty = Cancel
  std::function<QString()> askPictureFile;                    // empty = Cancel
  std::function<CloseAnswer()> askSaveChanges;
  std::function<QColor(const QColor& current)> askColor;  // invalid = Cancel
  std::function<void(const QString& text)> tellUser;       // a refusal

  QToolBar* toolbar;
  QLineEdit* edtName;
  QDoubleSpinBox *edtLeft, *edtTop, *edtWidth, *edtHeight, *edtSize;
  QPlainTextEdit* edtText;
  QComboBox *cmbFont, *cmbAlign;
  QCheckBox *cbBold, *cbItalic, *cbUnderline;
  QLineEdit* edtPicture;
  QToolButton* btnPicture;
  QToolButton* btnColor;
  // The page.
  QComboBox *cmbPaper, *cmbOrientation;
  QDoubleSpinBox *edtPageWidth, *edtPageHeight;
  QDoubleSpinBox *edtMarginLeft, *edtMarginTop, *edtMarginRight, *edtMarginBottom;

  // The file type of "Mentés másként...": our description and " (*.kvrt)".
  static QString TemplateFilter();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  friend class TKvrtCanvas;
  void BuildUi();
  void ShowCaption();  // the file name, and that the program's own template is read-only
  void PushUndo();
  void Touch();           // after any change: repaint, refresh the panel, mark modified
  void ShowProperties();  // the panel from the selected object and the page
  bool ChangePage(const RtTemplate& changed);  // one step of undo; false when the margins do not fit
  bool MaybeClose();
  // The arrow keys of the page view: true when the key was one of them.
  bool ArrowKey(QKeyEvent* e);

  QString file_;
  RtTemplate t_;
  std::vector<RtTemplate> undo_;
  int sel_ = -1;
  bool modified_ = false, saved_ = false, filling_ = false, readOnly_ = false;
  double zoom_ = 1.0;
  TKvrtCanvas* canvas_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  bool fitted_ = false;
};

// The one hidden holder of the library: made on the first call and reused by every later one. It
// has no window parent, so a caller's window that dies does not take it along; each call shows
// the designer over that call's own window.
class TfrmKVrt : public QObject {
  Q_OBJECT
 public:
  TfrmKVrt();
  ~TfrmKVrt() override;
  int Edit(QWidget* parent, const QString& file);
  // The designer of the running call (tests); null between calls.
  TfrmKvrtDesigner* Designer() const { return designer_; }
  // The file the last call saved the template into (empty when it saved nothing); for the
  // program's own template, the user's copy.
  QString SavedFile() const { return savedFile_; }

 private:
  QPointer<TfrmKvrtDesigner> designer_;
  QString savedFile_;
};

// The holder once made; null before the first call.
TfrmKVrt* KvrtHolder();

}  // namespace kv
