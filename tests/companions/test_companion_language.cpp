// The companions speak Hungarian in Qt's own texts too: the file dialogs of the backup manager
// and the companions' message boxes, once the helper every program calls at start has run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <filesystem>

#include "KVBKManager/kvbkmanmain.h"
#include "uilang/messagebox.h"
#include "uilang/qttranslation.h"
#include "ui/uitest_util.h"

namespace {

// Puts the Hungarian translator and locale in place for one test and takes both back afterwards,
// so that other tests in the same process still see Qt's own texts and the earlier default locale.
class CompanionLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!std::filesystem::exists((dir + "/qtbase_hu.qm").toStdString()))
      GTEST_SKIP() << "Qt's Hungarian translation is not installed";
    // Taken before the helper runs, so that TearDown puts back the default locale whatever the
    // helper set.
    before_ = QLocale();
    translator_ = kv::LoadQtTranslation();
    ASSERT_NE(translator_, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown after a skipped SetUp too. The pointer is then still null and before_
    // was not taken, so there is nothing to undo.
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
    QLocale::setDefault(before_);
  }
  QLocale before_;
  QTranslator* translator_ = nullptr;
};

TEST_F(CompanionLanguage, BackupManagerFileDialogsAreHungarian) {
  kv::TfrmKVBKManager w;
  QString cancel, lookIn;
  // Set up before chooseOpenFile, because that call returns only once the dialog has been
  // rejected.
  auto answer = kvtest::WhenModal<QFileDialog>([&](QFileDialog* d) {
    if (auto* box = d->findChild<QDialogButtonBox*>())
      if (QPushButton* b = box->button(QDialogButtonBox::Cancel)) cancel = b->text();
    if (auto* l = d->findChild<QLabel*>("lookInLabel")) lookIn = l->text();
    d->reject();
  });
  EXPECT_TRUE(w.chooseOpenFile().isEmpty());
  EXPECT_EQ(cancel, "Mégse");
  // Without this check a label that was not found would pass the next line, as an empty text also
  // differs from the English one.
  EXPECT_FALSE(lookIn.isEmpty());
  EXPECT_NE(lookIn, "Look in:");
}

TEST_F(CompanionLanguage, MessageBoxesKeepTheirCaptionWhole) {
  int width = 0;
  auto answer = kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
    width = b->width();
    b->accept();
  });
  kv::ShowMessage(nullptr, QMessageBox::Warning, "Számológép", "Hibás!");
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GT(width, QFontMetrics(bold).horizontalAdvance("Számológép") + 100);
}

}  // namespace
