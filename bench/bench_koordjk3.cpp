// The coordinate-list window on 10^6 points (offscreen platform): opening, sorting by number and
// by Y, and the search, each beside an anchor that a plain Qt program would be: a plain table
// model over a copy of the points in a QTableView, QStandardItemModel sorted through a
// QSortFilterProxyModel, and a scan of the number strings. The window shows every point, as the
// anchors do, and an opening ends, in both, when the grid's cells have been painted once.
#include <benchmark/benchmark.h>

#include <memory>

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>
#include <string>

#include "core/kvkj.h"
#include "ui/tfrmkoordjk3.h"

using namespace kv;

namespace {

constexpr int kPoints = 1000000;

// Numbers as field crews give them: plain numbers, prefixed ones, fractions of a parcel.
const TKoords& Points() {
  static const TKoords pts = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> y(450000, 950000), x(40000, 360000);
    TKoords v;
    v.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      TKoord p;
      switch (i % 4) {
        case 0: p.Psz = std::to_string(i); break;
        case 1: p.Psz = "P" + std::to_string(i); break;
        case 2: p.Psz = std::to_string(i / 7) + "/" + std::to_string(i % 7 + 1); break;
        default: p.Psz = "K" + std::to_string(i % 1000) + "-" + std::to_string(i); break;
      }
      p.Y = y(rng);
      p.X = x(rng);
      p.Z = 100 + i % 50;
      p.Jel = i % 3 ? "kerítés" : "OP";
      p.Apt = i % 10 == 0;
      v.push_back(std::move(p));
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }();
  return pts;
}

TKoordList& List() {
  static TKoordList list{TKoords(Points())};
  return list;
}

// Notes the first paint of a view's cells.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QAbstractItemView* view) : viewport_(view->viewport()) { viewport_->installEventFilter(this); }
  ~PaintWatch() override { viewport_->removeEventFilter(this); }
  // Runs events until the cells were painted.
  void Wait() {
    for (int k = 0; k < 10000 && !painted_; ++k) QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!painted_) std::abort();  // an opening that never paints measures nothing
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == viewport_ && e->type() == QEvent::Paint) painted_ = true;
    return false;
  }

 private:
  QWidget* viewport_;
  bool painted_ = false;
};

// The window on every point (no kind or projection filter), as the anchor shows them.
void ShowAll(TfrmKoordJk3& w) {
  w.tcApt->setCurrentIndex(0);
  w.tcVet->setCurrentIndex(0);
}

void OpenWindow(TKoordList& list) {
  TfrmKoordJk3 w(nullptr, &list);
  ShowAll(w);
  PaintWatch watch(w.sgPoints);
  w.ShowOnList();
  watch.Wait();
  benchmark::DoNotOptimize(w.RowCount());
  if (w.RowCount() != list.Count()) std::abort();
}

// The list as the window left it at its last opening: the order of its numbers is kept.
void BM_Jk3Open(benchmark::State& st) {
  TKoordList& list = List();
  OpenWindow(list);
  for (auto _ : st) OpenWindow(list);
}
BENCHMARK(BM_Jk3Open)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first opening after the list changed (a load, an import, an edit): the order of its
// numbers is made again.
void BM_Jk3OpenAfterChange(benchmark::State& st) {
  TKoordList& list = List();
  const TKoord first = list[0];
  int k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    TKoord p = first;
    if (k++ % 2 == 0) p.Psz = "X" + std::string(first.Psz);
    list.Set(0, p);
    st.ResumeTiming();
    OpenWindow(list);
  }
  list.Set(0, first);
}
BENCHMARK(BM_Jk3OpenAfterChange)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first opening after an import appended a thousand points to a list whose order was made
// (by the last opening, or when the workspace was drawn).
void BM_Jk3OpenAfterImport(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto list = std::make_unique<TKoordList>(List());
    list->NumberOrder();
    for (int k = 0; k < 1000; ++k) {
      TKoord p = (*list)[k];
      p.Psz = "IMP" + std::to_string(k);
      list->Append(std::move(p));
    }
    st.ResumeTiming();
    OpenWindow(*list);
    st.PauseTiming();
    list.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_Jk3OpenAfterImport)->Unit(benchmark::kMillisecond)->Iterations(5);

class PlainModel : public QAbstractTableModel {
 public:
  explicit PlainModel(const TKoords& p) : p_(p) {}
  int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(p_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return 4; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const TKoord& p = p_[static_cast<size_t>(i.row())];
    switch (i.column()) {
      case 0: return QString::fromStdString(p.Psz);
      case 1: return p.Y;
      case 2: return p.X;
      default: return p.Z;
    }
  }

 private:
  const TKoords& p_;
};

void BM_AnchorOpenPlainModel(benchmark::State& st) {
  for (auto _ : st) {
    const TKoords copy = List().Items();
    PlainModel model(copy);
    QTableView view;
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    PaintWatch watch(&view);
    view.show();
    watch.Wait();
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_AnchorOpenPlainModel)->Unit(benchmark::kMillisecond)->Iterations(5);

void SortWindow(benchmark::State& st, int column) {
  TfrmKoordJk3 w(nullptr, &List());
  ShowAll(w);
  w.ShowOnList();
  QApplication::processEvents();
  bool asc = false;
  for (auto _ : st) {
    w.sgPoints->sortByColumn(column, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
    asc = !asc;
    benchmark::DoNotOptimize(w.RowToIndex(0));
  }
}
void BM_Jk3SortByNumber(benchmark::State& st) { SortWindow(st, 1); }
void BM_Jk3SortByY(benchmark::State& st) { SortWindow(st, 2); }
BENCHMARK(BM_Jk3SortByNumber)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_Jk3SortByY)->Unit(benchmark::kMillisecond)->Iterations(4);

void SortAnchor(benchmark::State& st, int column) {
  QStandardItemModel model(kPoints, 2);
  const TKoords& pts = Points();
  for (int r = 0; r < kPoints; ++r) {
    model.setItem(r, 0, new QStandardItem(QString::fromStdString(pts[static_cast<size_t>(r)].Psz)));
    auto* y = new QStandardItem;
    y->setData(pts[static_cast<size_t>(r)].Y, Qt::DisplayRole);
    model.setItem(r, 1, y);
  }
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  bool asc = false;
  for (auto _ : st) {
    proxy.sort(column, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
    asc = !asc;
    benchmark::DoNotOptimize(proxy.index(0, 0));
  }
}
void BM_AnchorSortByNumberProxy(benchmark::State& st) { SortAnchor(st, 0); }
void BM_AnchorSortByYProxy(benchmark::State& st) { SortAnchor(st, 1); }
BENCHMARK(BM_AnchorSortByNumberProxy)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_AnchorSortByYProxy)->Unit(benchmark::kMillisecond)->Iterations(4);

// A number that only the last rows of the sorted list hold, so the search passes every row.
void BM_Jk3Search(benchmark::State& st) {
  TfrmKoordJk3 w(nullptr, &List());
  ShowAll(w);
  w.ShowOnList();
  QApplication::processEvents();
  w.sgPoints->sortByColumn(2, Qt::AscendingOrder);  // by Y: the number column is searched unsorted
  w.sgPoints->sortByColumn(1, Qt::AscendingOrder);
  w.edtSearch->setText("K999-");
  for (auto _ : st) {
    w.Search();
    benchmark::DoNotOptimize(w.SelectedIndexes());
  }
}
BENCHMARK(BM_Jk3Search)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnchorSearchScan(benchmark::State& st) {
  const TKoords& pts = Points();
  for (auto _ : st) {
    size_t found = 0;  // every row passed, as the window's search passes nearly all of them
    for (size_t i = 0; i < pts.size(); ++i) found += std::string_view(pts[i].Psz).starts_with("K999-");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_AnchorSearchScan)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;  // the window reads and writes its settings there, not in the user's
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
