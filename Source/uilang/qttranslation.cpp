#include "uilang/qttranslation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QIdentityProxyModel>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QToolTip>
#include <QTreeView>
#include <QHelpEvent>
#include <QAbstractItemView>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>

#include "uilang/numberfield.h"

namespace kv {

namespace {

// The texts of Qt 6 that its Hungarian translation does not hold yet: the file dialogs' type
// column ("Folder", "txt File"). Asked before Qt's own translation, it answers only these.
class HungarianExtras : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    (void)disambiguation;
    (void)n;
    if (!context || !source) return {};
    // The sizes of the file dialogs ("0 bytes"); larger ones take the units' symbols.
    if (std::strcmp(context, "QLocale") == 0 && std::strcmp(source, "%n byte(s)") == 0)
      return QStringLiteral("%n bájt");
    if (std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* en;
      const char* hu;
    } texts[] = {{"Folder", "Mappa"},      {"File Folder", "Mappa"}, {"File", "Fájl"},
                 {"%1 File", "%1 fájl"},   {"Drive", "Meghajtó"},    {"Shortcut", "Parancsikon"},
                 {"Alias", "Hivatkozás"}, {"Unknown", "Ismeretlen"}};
    for (const auto& t : texts)
      if (std::strcmp(source, t.en) == 0) return QString::fromUtf8(t.hu);
    return {};
  }
};

// The file dialogs' size and date columns: Qt writes them in the system's locale (English
// month names and "bytes" on a machine set up in English); the program's locale is Hungarian.
class HungarianDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3))
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        const QModelIndex at = mapToSource(index);
        if (index.column() == 3) return QLocale().toString(files->lastModified(at), QLocale::ShortFormat);
        if (!files->isDir(at)) return QLocale().formattedDataSize(files->size(at));
      }
    return QIdentityProxyModel::data(index, role);
  }
};

// The width a column of the detail view needs for the widest of these texts, every digit taken as
// the font's widest one (so that any date or size of the same form fits).
int ColumnWidthFor(const QTreeView* view, const QStringList& samples) {
  const QFontMetrics fm(view->font());
  QChar widest('0');
  for (char d = '0'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest)) widest = QChar(d);
  int width = 0;
  for (QString s : samples) {
    for (QChar& c : s)
      if (c.isDigit()) c = widest;
    width = std::max(width, fm.horizontalAdvance(s));
  }
  // The item's text margins on both sides, and a little air.
  return width + 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
}

// The size, type and date columns at their default widths would cut the Hungarian texts
// ("2025. 0...1. 9:12"); they get the width of the longest they can show (a width the user gave
// them before stays when it is larger).
void FitDetailColumns(QFileDialog* dialog) {
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view || view->header()->count() < 4) return;
  const QLocale locale;
  const QString date = locale.toString(QDateTime(QDate(2025, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
  QStringList sizes;
  for (qint64 n : {qint64(999), qint64(1023) << 10, qint64(1023) << 20, qint64(1023) << 30})
    sizes << locale.formattedDataSize(n);
  QHeaderView* header = view->header();
  const struct {
    int column;
    int width;
  } fits[] = {{1, ColumnWidthFor(view, sizes)}, {3, ColumnWidthFor(view, {date})}};
  for (const auto& f : fits)
    if (header->sectionSize(f.column) < f.width) header->resizeSection(f.column, f.width);
  // The types are the system's descriptions ("egyszerű szöveg"): the column follows those of the
  // folder shown, once its files came in.
  auto* timer = new QTimer(view);
  timer->setSingleShot(true);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, view, [view] {
    // Every file of the folder, not only those in sight: a type further down is not cut either.
    const QAbstractItemModel* m = view->model();
    if (!m) return;
    const QModelIndex root = view->rootIndex();
    QStringList types;
    for (int r = 0, n = std::min(m->rowCount(root), 20000); r < n; ++r) {
      const QString t = m->index(r, 2, root).data().toString();
      if (!types.contains(t)) types << t;
    }
    const int want = ColumnWidthFor(view, types);
    if (view->header()->sectionSize(2) < want) view->header()->resizeSection(2, want);
  });
  if (QAbstractItemModel* m = view->model()) {
    QObject::connect(m, &QAbstractItemModel::rowsInserted, timer, qOverload<>(&QTimer::start));
    QObject::connect(m, &QAbstractItemModel::modelReset, timer, qOverload<>(&QTimer::start));
    QObject::connect(m, &QAbstractItemModel::dataChanged, timer, qOverload<>(&QTimer::start));
  }
}

// The dialog wide enough for its sidebar's entries and every column of the detail view, as far
// as the screen allows: at its first showing nothing is cut ("Számít...") or hidden to the right.
void FitDialogWidth(QFileDialog* dialog) {
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  int grow = 0;
  if (view) {
    int columns = 0;
    for (int c = 0; c < view->header()->count(); ++c)
      if (!view->header()->isSectionHidden(c)) columns += view->header()->sectionSize(c);
    grow = std::max(0, columns + view->verticalScrollBar()->sizeHint().width() - view->viewport()->width());
  }
  QList<int> sizes = splitter ? splitter->sizes() : QList<int>();
  int sidebarWant = 0;
  if (sidebar && sizes.size() == 2 && sidebar->model()) {
    sidebarWant = static_cast<QAbstractItemView*>(sidebar)->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                  sidebar->verticalScrollBar()->sizeHint().width();
    grow += std::max(0, sidebarWant - sizes[0]);
  }
  if (grow <= 0) return;
  const QScreen* screen = dialog->screen();
  const int most = screen ? screen->availableGeometry().width() * 95 / 100 : dialog->width() + grow;
  if (dialog->width() < most) dialog->resize(std::min(dialog->width() + grow, most), dialog->height());
  if (sidebarWant > 0 && splitter) {
    sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    const int side = std::min(std::max(sizes[0], sidebarWant), total / 3);  // the list keeps the most
    splitter->setSizes({side, total - side});
  }
}

// Gives every file dialog of the program the Hungarian date column when it first shows.
class FileDialogLocalizer : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || dialog->property("kvHungarianDates").toBool()) return false;
    dialog->setProperty("kvHungarianDates", true);
    if (!dialog->proxyModel()) dialog->setProxyModel(new HungarianDates(dialog));
    FitDetailColumns(dialog);
    FitDialogWidth(dialog);
    return false;
  }
};

// Two rules for every window of a program: none opens larger than the screen it opens on (a
// small screen gets the window at its size, the layouts doing the rest), and a list cell whose
// text its column cuts shows the whole text as its tooltip when it has none of its own.
class ScreenAndCellTips : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show) FitOnScreen(watched);
    else if (e->type() == QEvent::ToolTip) return CellTip(watched, static_cast<QHelpEvent*>(e));
    return false;
  }

 private:
  static void FitOnScreen(QObject* watched) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow() || w->property("kvScreenFit").toBool()) return;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return;
    w->setProperty("kvScreenFit", true);
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame of the window manager takes a little of the area too.
    const QSize most(std::max(200, area.width() - 16), std::max(150, area.height() - 40));
    if (w->width() <= most.width() && w->height() <= most.height()) return;
    w->resize(std::min(w->width(), std::max(most.width(), w->minimumWidth())),
              std::min(w->height(), std::max(most.height(), w->minimumHeight())));
    QRect g = w->geometry();
    if (g.right() > area.right()) g.moveRight(area.right());
    if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
    if (g.left() < area.left()) g.moveLeft(area.left());
    if (g.top() < area.top()) g.moveTop(area.top());
    w->move(g.topLeft());
  }

  static bool CellTip(QObject* watched, QHelpEvent* e) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport) return false;
    const QModelIndex at = view->indexAt(e->pos());
    if (!at.isValid() || !at.data(Qt::ToolTipRole).toString().isEmpty()) return false;  // its own tip
    const QString text = at.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return false;
    const QRect cell = view->visualRect(at);
    const QFontMetrics fm(at.data(Qt::FontRole).isValid() ? at.data(Qt::FontRole).value<QFont>() : view->font());
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    int room = cell.width() - margins;
    if (!at.data(Qt::DecorationRole).isNull()) room -= view->iconSize().width() > 0 ? view->iconSize().width() + 4 : 20;
    if (fm.horizontalAdvance(text) <= room && !text.contains('\n')) return false;  // whole: the view's own tip
    QToolTip::showText(e->globalPos(), text, viewport, cell);
    return true;
  }
};

}  // namespace

QTranslator* LoadQtTranslation(const QString& folder) {
  const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
  // Dates and names of days and months in Hungarian. Numbers keep the program's "." wherever the
  // program formats them itself, and the number boxes by their own rule.
  QLocale::setDefault(hu);
  InstallNumberBoxRule();
  auto* app = QCoreApplication::instance();
  auto* translator = new QTranslator(app);
  const bool loaded = translator->load(hu, "qtbase", "_", dir);
  if (loaded) QCoreApplication::installTranslator(translator);
  else delete translator;
  // Once per application, and after Qt's own translation so that they are asked first.
  static QPointer<QObject> extras;
  if (app && !extras) {
    auto* texts = new HungarianExtras(app);
    QCoreApplication::installTranslator(texts);
    app->installEventFilter(new FileDialogLocalizer(texts));
    app->installEventFilter(new ScreenAndCellTips(texts));
    extras = texts;
  }
  return loaded ? translator : nullptr;
}

}  // namespace kv
