// What a user meets first: Qt's own texts in Hungarian, titles, the toolbar without a workspace.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <filesystem>

#include "ui/startup.h"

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

}  // namespace
