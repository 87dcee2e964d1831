/*
 * Answers the core's open and save requests with one QFileDialog routine. RegisterFileDialogs
 * hooks it to the port under two keys, and Run turns the request into dialog settings and the
 * user's choice into a FileDialogAnswer.
 */
#include "ui/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "core/filedialog.h"
#include "ui/qtuiport.h"

namespace kv {

QString QtFileFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  // Parts are taken in pairs of description and patterns. A last part without a partner is
  // dropped, so an empty filter gives an empty text.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    const QString desc = parts[i];
    out << (desc.endsWith("(" + patterns + ")") ? desc : desc + " (" + patterns + ")");
  }
  return out.join(";;");
}

namespace {

std::any Run(const FileDialogRequest& r, bool save) {
  QFileDialog dlg(ActiveParent(), Q(r.title), Q(r.folder));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QStringList filters;
  if (!r.filter.empty()) {
    filters = QtFileFilter(r.filter).split(";;");
    dlg.setNameFilters(filters);
    // The request counts filters from 1, and an index out of range leaves Qt's own choice.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
  }
  QString ext = Q(r.defaultExt);
  if (ext.startsWith('.')) ext.remove(0, 1);
  dlg.setDefaultSuffix(ext);
  if (save && !r.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.fileName.empty()) dlg.selectFile(Q(r.fileName));
  // On Cancel the answer goes back as it was constructed, with none of its fields set here.
  FileDialogAnswer a;
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
    a.ok = true;
    a.fileName = S(dlg.selectedFiles().first());
    // Back to counting from 1: the second filter is at position 1 and answers 2, while one that is
    // not in the list gives -1 + 1 = 0.
    a.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  }
  return a;
}

}  // namespace

void RegisterFileDialogs(QtUiPort& port) {
  port.RegisterDialog(kDlgFileOpen, [](const std::any& r) { return Run(std::any_cast<const FileDialogRequest&>(r), false); });
  port.RegisterDialog(kDlgFileSave, [](const std::any& r) { return Run(std::any_cast<const FileDialogRequest&>(r), true); });
}

}  // namespace kv
