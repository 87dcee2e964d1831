// What a user meets first: Qt's own texts in Hungarian, titles, the toolbar without a workspace.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include <filesystem>
#include <fstream>

#include "ui/startup.h"
#include "uitest_util.h"

namespace {

TEST(QtTranslation, HungarianButtonsWhenTheFileExistsEnglishWithoutIt) {
  const QLocale before;
  // A folder without translations: English stays and nothing fails.
  EXPECT_EQ(kv::LoadQtTranslation(QString::fromStdString(std::filesystem::temp_directory_path().string())), nullptr);
  {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Cancel");
  }
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!std::filesystem::exists((dir + "/qtbase_hu.qm").toStdString()))
    GTEST_SKIP() << "Qt's Hungarian translation is not installed";
  QTranslator* t = kv::LoadQtTranslation();
  ASSERT_NE(t, nullptr);
  {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Mégse");
  }
  EXPECT_EQ(QLocale().language(), QLocale::Hungarian);
  QCoreApplication::removeTranslator(t);
  delete t;
  QLocale::setDefault(before);
}

// Qt's file dialogs, which every program of the suite uses: the type of a folder and the date
// in Hungarian, whatever the machine's locale ("Folder" and "16 Dec 2026" before).
TEST(QtTranslation, FileDialogsShowTypesAndDatesInHungarian) {
  const QLocale before;
  kv::LoadQtTranslation();
  const auto dir = std::filesystem::temp_directory_path() / "kv_filedialog_hu";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Munkater");
  std::ofstream(dir / "jegyzet.txt") << "pont";
  QFileDialog dlg(nullptr, "Megnyitás", QString::fromStdString(dir.string()));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setViewMode(QFileDialog::Detail);
  dlg.show();
  QAbstractProxyModel* proxy = dlg.proxyModel();
  ASSERT_NE(proxy, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  ASSERT_NE(files, nullptr);
  const QString folder = QString::fromStdString((dir / "Munkater").string());
  kvtest::WaitUntil([&] { return files->index(folder).isValid() && !files->lastModified(files->index(folder)).isNull(); });
  const QModelIndex at = files->index(folder);
  EXPECT_EQ(proxy->mapFromSource(at.siblingAtColumn(2)).data().toString(), "Mappa");
  const QString date = proxy->mapFromSource(at.siblingAtColumn(3)).data().toString();
  // "2026. 12. 16. 23:05": year first, numbers only, no English month.
  EXPECT_TRUE(QRegularExpression("^\\d{4}\\. \\d{2}\\. \\d{2}\\. \\d{1,2}:\\d{2}$").match(date).hasMatch()) << date.toStdString();
  const QModelIndex file = files->index(QString::fromStdString((dir / "jegyzet.txt").string()));
  EXPECT_EQ(proxy->mapFromSource(file.siblingAtColumn(1)).data().toString(), "4 bájt");
  dlg.close();
  QLocale::setDefault(before);
  std::filesystem::remove_all(dir);
}

}  // namespace
