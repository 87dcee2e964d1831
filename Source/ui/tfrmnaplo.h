// The calculation log window "Napló": the five pages of the log store in tabs, with editing,
// search, text files and printing. The main window holds it as an MDI child; every append to
// the log brings it to the front through a hook the main window sets.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/naplo.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;

namespace kv {

class TPlacementKeeper;

// One log page as a list model: rows are read from the store when shown, never copied.
class NaploPageModel : public QAbstractListModel {
  Q_OBJECT
 public:
  NaploPageModel(const TNaplo& store, int page, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void Inserted(int first, int count);
  void Removed(const std::vector<int>& rows);
  void ResetRows();

 private:
  const TNaplo& store_;
  int page_;
  int rows_ = 0;
};

class TfrmNaplo : public QWidget, private TNaplo::Listener {
  Q_OBJECT
 public:
  explicit TfrmNaplo(TNaplo& store = Naplo(), QWidget* parent = nullptr);
  ~TfrmNaplo() override;

  TNaplo& Store() { return store_; }

  // The appends of the log (they bring the window to the front).
  void AddLine(const std::string& line) { store_.AddLine(line); }
  void AddApt(const std::string& line) { store_.AddApt(line); }
  void AddRpt(const std::string& line) { store_.AddRpt(line); }
  void AddKit(const std::string& line) { store_.AddKit(line); }
  void AddTrf(const std::string& line) { store_.AddTrf(line); }
  void AddTer(const std::string& line) { store_.AddTer(line); }
  void AddByPage(TNaploPage page, const std::string& line) { store_.AddByPage(page, line); }
  void AddLines(TNaploPage page, const std::vector<std::string>& lines) { store_.AddLines(page, lines); }

  // The open workspace's log (Options.WorkspaceDir, Munkater.Nev); nothing when none is open.
  void SaveNaplo();
  void LoadNaplo();
  void ClearNaplo() { store_.ClearNaplo(); }

  // How an append brings the window forward. Without a hook the log activates its MDI frame
  // (restoring it when minimised), or shows and raises itself when it has none.
  void SetRaiseHook(std::function<void()> hook) { raiseHook_ = std::move(hook); }
  // "Grafika >>" is enabled once the plan view gives a way to show itself.
  void SetShowGraphics(std::function<void()> show);
  // Developer items ("Teszt", "Betöltés fájlból...").
  void SetMaintainerMode(bool on);
  // Puts the saved placement on frame (the MDI subwindow that holds the log, or the log itself);
  // from then on the frame's place is what is saved when the log goes.
  void ApplyPlacement(QWidget* frame);

  // Page state.
  int CurrentPage() const;
  void SetCurrentPage(int page);
  QListView* CurrentList() const;
  int CurrentRow() const;  // -1 when there is no current line
  void SetCurrentRow(int row);
  std::vector<int> SelectedRows() const;  // ascending
  const std::vector<std::string>& Buffer() const { return buffer_; }

  // The commands (the handlers of the toolbar and popup items).
  void pmCopyClick();
  void pmPasteClick();
  void pmCutClick();
  void pmDelSelClick();
  void pmSelAllClick();
  void TBXItem9Click();  // "Ürítés"
  void TBXItem8Click();  // "Ugrás megadott sorra"
  void TBXItem7Click();  // "Keresés"
  void fSaveAsClick();
  void fLoadClick();
  void PrintAllClick();
  void PrintSelClick();
  void smTesztClick();
  // One step of the search window: true when a line was found (the window stays open).
  bool FindNext(const std::string& text);
  // Save as text without the dialog.
  std::string ProposedTextFileName() const;
  void SaveCurrentPageAs(const std::string& file) const;
  // Load from text without the dialog: the file's lines go to the end of the current page.
  void AppendTextFile(const std::string& file);
  void UpdateStatus();  // what the 100 ms timer does

  QToolBar* TBLog;
  QToolBar* tbNaploEdit;
  QTabWidget* pcNaplo;
  std::array<QListView*, kNaploPages> lists{};
  std::array<NaploPageModel*, kNaploPages> models{};
  QStatusBar* sbNaplo;
  std::array<QLabel*, 3> panels{};
  QTimer* Timer1;
  QAction* TBXItem6;  // "Grafika >>"
  std::array<QAction*, kNaploPages> pageActions{};
  QActionGroup* pageGroup;
  QAction* fSaveAs;
  QAction* fLoad;
  QAction* PrintAll;
  QAction* PrintSel;
  QAction* pmCopy;
  QAction* pmPaste;
  QAction* pmCut;
  QAction* TBXItem7;  // "Keresés"
  QAction* TBXItem8;  // "Ugrás megadott sorra"
  QAction* pmDelSel;
  QAction* TBXItem9;  // "Ürítés"
  QAction* pmSelAll;
  QAction* smTeszt;

 private:
  // TNaplo::Listener
  void LinesInserted(int page, int first, int count) override;
  void LinesRemoved(int page, const std::vector<int>& rows) override;
  void Appended(int page, int row) override;
  void Reset() override;

  void BuildActions();
  void PrintLines(std::vector<std::string> lines);
  void DeleteSelected();
  void closeEvent(QCloseEvent* e) override;
  void SavePlacement();

  TNaplo& store_;
  std::vector<std::string> buffer_;  // copy, cut and paste; the system clipboard is not used
  std::function<void()> raiseHook_;
  std::function<void()> showGraphics_;
  TPlacementKeeper* placement_ = nullptr;  // where the log (or its frame) is
};

// The search window of the log: "Keresés".
class TfrmNaploKeres : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNaploKeres(TfrmNaplo& naplo);
  void btnFindClick();

  QLabel* lblFind;
  QLineEdit* edtFind;
  QPushButton* btnFind;
  QPushButton* btnClose;

 private:
  TfrmNaplo& naplo_;
};

}  // namespace kv
