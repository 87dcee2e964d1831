// The backup manager "Kovandor - Biztonsági Mentés Kezelő": opens a workspace backup (*.kvbk),
// lists its entries, extracts chosen ones to files or folders and restores the whole backup
// into the main program's workspaces folder. The list reads the archive's own directory through
// a table model, so a backup of many thousand entries opens at once.
#pragma once

#include <QAbstractTableModel>
#include <QMainWindow>

#include <functional>
#include <map>
#include <string>

#include "common/zlbarchive.h"

class QAction;
class QLabel;
class QMenu;
class QTableView;

namespace kv {

// The description of files with this extension (".txt", the dot included), "ismeretlen" when
// the system knows none.
std::string GetFileTypeName(const std::string& extension);
// A dialog filter "description (*.ext)|*.ext", or "*.ext|*.ext" for an unknown extension.
std::string GetFileTypeFilter(const std::string& extension);
// The same filter as the Qt file dialogs write it.
QString QtFileFilter(const std::string& filter);
// "Arány": Stored × 100 / Size in whole numbers with "%", "100%" when Size is not above 0.
std::string RatioText(int64_t stored, int64_t size);
// The extension of a file name, the dot included; empty when it has none.
std::string NameExtension(const std::string& name);

// The rows of the list: entry i of the archive is row i.
class TZLBEntryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TZLBEntryModel(TZLBArchive& archive, QObject* parent = nullptr);
  void Reload();  // after the archive was opened or closed

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  const QString& TypeName(const std::string& extension) const;

  TZLBArchive& archive_;
  int rows_ = 0;
  mutable std::map<std::string, QString> types_;  // extension -> description, asked once
};

class TfrmKVBKManager : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmKVBKManager(QWidget* parent = nullptr);

  // The first command-line argument, when it names an existing file, is opened.
  void FormCreate(const QStringList& args);
  void LoadArchive(const std::string& fileName);
  void tiOpenClick();
  void tiExtractClick();
  void tiRestoreClick();
  void tiAboutClick();
  void tiExitClick();

  // The dialogs, replaceable for tests. Each returns the chosen name, empty after Cancel.
  std::function<QString()> chooseOpenFile;
  std::function<QString(const QString& name, const QString& filter, const QString& defaultSuffix)> chooseSaveFile;
  std::function<QString()> chooseFolder;

  TZLBArchive ZLB;
  QTableView* List = nullptr;
  TZLBEntryModel* Model() const { return model_; }
  QString StatusText() const;
  QAction* Action(const QString& objectName) const;

 private:
  // Runs a command; an error of the archive is shown with its text and the window goes on.
  void Guarded(const std::function<void()>& f);
  void Warn(const QString& caption, const QString& text);

  TZLBEntryModel* model_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* popup_ = nullptr;
};

}  // namespace kv
