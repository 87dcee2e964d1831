// What the trigonometric height traverse and the height network windows share: the section
// list's texts, the *.kvth file dialogs, the pick of a saved traverse and the section editor.
#pragma once

#include <QDialog>
#include <QString>

#include <QList>

#include <memory>
#include <string>
#include <vector>

#include "calc/trigvonal.h"

class QAction;
class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TJkvIndex;
struct TKvdrTraverse;

// A height difference or length as the lists show it: "---" when missing.
QString HaloValueText(const TTajPolEnv& env, double v);
// One row per section: P1, P2, dmo, dmv, the difference, the length.
void FillSectionRows(QTreeWidget* list, const TTajPolEnv& env, const THalo& halo);
// The index of the section list's current row; -1 when there is none.
int CurrentSection(const QTreeWidget* list);

// The two tabs of the windows, added to layout with all its room (tabs made over tabsParent):
// "Szakaszok", the section list with editActions as its menu, and "Pontok", the list of their
// points, whose last column is headed stateHeader.
void AddSectionTabs(QBoxLayout* layout, QWidget* tabsParent, const QString& stateHeader,
                    const QList<QAction*>& editActions, QTabWidget*& tabs, QTreeWidget*& sections,
                    QTreeWidget*& points);
// A row of the point list: the number, its code and height when the coordinate list has it, and
// "Adott" in the last column when the point is given.
QTreeWidgetItem* PointRow(const TTajPolEnv& env, const std::string& psz, bool given);
// The row's point given, or no longer given, in given and in the row; true when it is given now.
bool ToggleGivenPoint(QTreeWidgetItem* row, std::vector<std::string>& given);

// The kvth save and open dialogs ("<title>", filter "<kind> (*.kvth)|*.kvth", the workspace
// folder); false when cancelled or failed (the failure told).
bool SaveKvthAs(const TTajPolEnv& env, const std::string& title, const std::string& kind, const TKvth& data);
bool OpenKvth(const TTajPolEnv& env, const std::string& title, const std::string& kind, TKvth& data);

// The pick-one list of the traverses saved in the open workspace's drawing file, sorted as
// integers; false when none is chosen.
bool ChooseSavedTraverse(QWidget* parent, const TTajPolEnv& env, TKvdrTraverse& chosen);

// The window whose sections the editor adds to or changes.
class TTrigSectionHost {
 public:
  virtual ~TTrigSectionHost() = default;
  virtual TTajPolEnv& Env() = 0;
  virtual const THalo& Sections() const = 0;
  // Append, or replace section index; the host refreshes its list.
  virtual void AddSection(const THaloSzakasz& s) = 0;
  virtual void UpdateSection(int index, const THaloSzakasz& s) = 0;
};

// The section editor: a start and an end point of the record, the height differences measured
// forth and back, their difference and the length. Add mode continues from the end point.
class TfrmTrigSectionEdit : public QDialog {
  Q_OBJECT
 public:
  // refusal: the message for a pair with no measured height difference.
  TfrmTrigSectionEdit(TTrigSectionHost& host, QWidget* parent, std::string refusal);
  ~TfrmTrigSectionEdit() override;
  void ExecuteAdd();
  void ExecuteModify(int index);
  void cmbP1Change();
  void cmbP2Change();
  void btnAddClick();
  double HeightDifference(const std::string& from, const std::string& to);

  QComboBox *cmbP1, *cmbP2;
  QLineEdit *edtDmOda, *edtDmVissza, *edtDmElt, *edtT;
  QPushButton *btnAdd, *btnClose;

 private:
  void Open(int index);
  TTrigSectionHost& host_;
  std::string refusal_;
  int index_ = -1;
  std::unique_ptr<TJkvIndex> rec_;
  std::unique_ptr<TTrigObsIndex> obs_;
};

}  // namespace kv
