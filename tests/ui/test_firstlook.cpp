// What a user meets first: Qt's own texts in Hungarian, titles, the toolbar without a workspace.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QListView>
#include <QScreen>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QTranslator>
#include <QHelpEvent>
#include <QTreeView>

#include <filesystem>
#include <fstream>

#include <ctime>
#include <utime.h>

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
  // A wide date: two-digit month, day and hour.
  std::tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 28;
  when.tm_hour = 22;
  when.tm_min = 48;
  when.tm_isdst = -1;
  const utimbuf times{std::mktime(&when), std::mktime(&when)};
  ASSERT_EQ(utime((dir / "jegyzet.txt").c_str(), &times), 0);
  QFileDialog dlg(nullptr, "Megnyitás", QString::fromStdString(dir.string()));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setViewMode(QFileDialog::Detail);
  // A desktop's usual font, larger than the test's: Qt's own column widths do not follow it.
  QFont desktop = dlg.font();
  desktop.setPointSize(11);
  dlg.setFont(desktop);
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
  // The texts fit their columns: no "2025. 1...8. 22:48", and the system's type names whole.
  const auto* view = dlg.findChild<QTreeView*>("treeView");
  ASSERT_NE(view, nullptr);
  const QFontMetrics fm(view->font());
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  const QString fileDate = proxy->mapFromSource(file.siblingAtColumn(3)).data().toString();
  EXPECT_EQ(fileDate, "2025. 12. 28. 22:48");
  QCoreApplication::processEvents();  // the type column follows the files that came in
  const struct {
    int column;
    QString text;
  } cells[] = {{3, fileDate},
               {1, QLocale().formattedDataSize(1023 * 1024 * 1024)},
               {1, "999 bájt"},
               {2, proxy->mapFromSource(file.siblingAtColumn(2)).data().toString()},
               {2, "Mappa"}};
  for (const auto& c : cells)
    EXPECT_LE(fm.horizontalAdvance(c.text) + margins, view->header()->sectionSize(c.column)) << c.text.toStdString();
  // The sidebar's places whole ("Számítógép", not "Számít..."), and every column in sight as far
  // as the screen allows.
  const auto* sidebar = dlg.findChild<QListView*>("sidebar");
  ASSERT_NE(sidebar, nullptr);
  const QFontMetrics sf(sidebar->font());
  for (int r = 0; r < sidebar->model()->rowCount(); ++r) {
    const QString place = sidebar->model()->index(r, 0).data().toString();
    EXPECT_LE(sf.horizontalAdvance(place) + sidebar->iconSize().width() + margins + 4, sidebar->viewport()->width())
        << place.toStdString();
  }
  int columns = 0;
  for (int c = 0; c < view->header()->count(); ++c) columns += view->header()->sectionSize(c);
  const int screen = dlg.screen()->availableGeometry().width();
  EXPECT_TRUE(columns <= view->viewport()->width() || dlg.width() >= screen * 95 / 100)
      << columns << " in " << view->viewport()->width() << ", dialog " << dlg.width() << " on " << screen;
  dlg.close();
  QLocale::setDefault(before);
  std::filesystem::remove_all(dir);
}

// A list cell whose column cuts its text ("B29S…") gives the whole text as its tooltip; a whole
// one keeps the list's own tip, and a cell's own tooltip stays its own.
TEST(QtTranslation, ACutListCellShowsItsWholeTextAsTooltip) {
  kv::LoadQtTranslation();
  QStandardItemModel model(3, 1);
  model.setItem(0, 0, new QStandardItem("B29SZ-HATARPONT-12"));
  model.setItem(1, 0, new QStandardItem("B2"));
  auto* own = new QStandardItem("B29SZ-HATARPONT-13");
  own->setToolTip("saját");
  model.setItem(2, 0, own);
  QTableView view;
  view.setModel(&model);
  view.setToolTip("a lista súgója");
  view.horizontalHeader()->resizeSection(0, 40);
  view.resize(200, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const auto tipAt = [&](int row) {
    QToolTip::hideText();
    const QPoint at = view.visualRect(model.index(row, 0)).center();
    QHelpEvent e(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(0), "B29SZ-HATARPONT-12");
  EXPECT_EQ(tipAt(1), "a lista súgója");
  EXPECT_EQ(tipAt(2), "saját");
  QToolTip::hideText();
}

// The type column as the dialog opens: wide enough for the type of every file of the folder,
// also those below the part in sight ("egyszerű szöveg", "üres dokumentum" at the end of a
// long list), or the whole text in a tooltip.
TEST(QtTranslation, FileDialogTypeColumnHoldsTheTypesOfFilesOutOfSight) {
  const QLocale before;
  kv::LoadQtTranslation();
  const auto dir = std::filesystem::temp_directory_path() / "kv_filedialog_types";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 60; ++i) std::ofstream(dir / ("a" + std::to_string(100 + i))) << "";
  std::ofstream(dir / "zz.txt") << "pont 1 2 3";
  std::ofstream(dir / "zz_ures.dat");
  QFileDialog dlg(nullptr, "Megnyitás", QString::fromStdString(dir.string()));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setViewMode(QFileDialog::Detail);
  dlg.resize(520, 300);
  dlg.show();
  auto* files = qobject_cast<QFileSystemModel*>(dlg.proxyModel()->sourceModel());
  ASSERT_NE(files, nullptr);
  const QModelIndex root = files->index(QString::fromStdString(dir.string()));
  kvtest::WaitUntil([&] { return files->rowCount(root) == 62; });
  const auto* view = dlg.findChild<QTreeView*>("treeView");
  ASSERT_NE(view, nullptr);
  const QFontMetrics fm(view->font());
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  for (const char* name : {"zz.txt", "zz_ures.dat"}) {
    const QModelIndex at = files->index(QString::fromStdString((dir / name).string())).siblingAtColumn(2);
    kvtest::WaitUntil([&] { return !at.data().toString().isEmpty(); });
    QTest::qWait(20);  // the column follows the types that came in
    const QString type = at.data().toString();
    EXPECT_LE(fm.horizontalAdvance(type) + margins, view->header()->sectionSize(2)) << type.toStdString();
  }
  dlg.close();
  QLocale::setDefault(before);
  std::filesystem::remove_all(dir);
}

}  // namespace
