/*
 * Builds one fixed set of rows and puts it through two list widgets, each with a first-paint and a
 * filter benchmark. The names given to QListView are taken from the same rows as DataListView
 * shows, so both search identical text. First-paint runs make and destroy a whole window per
 * iteration, while filter runs keep one window and replace its contents. Data is built on first
 * use and then shared, so each benchmark touches it before its timed loop.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "bench/bench_busy.h"

// DataListView against a plain QListView over the same 100,000 rows, in the same run: the
// time to the first painted frame, and the time to apply a search filter and repaint.
namespace {

constexpr int kRows = 100000;

struct Row
{
    QString id;
    QString name;
    double total = 0;
};

const QList<Row> &rows()
{
    static const QList<Row> all = [] {
        QList<Row> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            out.append({QString::number(i), QStringLiteral("Producto %1").arg(i), i * 1.5});
        return out;
    }();
    return all;
}

const QStringList &names()
{
    static const QStringList all = [] {
        QStringList out;
        out.reserve(kRows);
        for (const Row &row : rows())
            out.append(row.name);
        return out;
    }();
    return all;
}

QList<DataColumnDef<Row>> columns()
{
    // Row 3, for example, has a total of 4.5, which the last column gives as "4.50".
    return {{QStringLiteral("Nombre"), [](const Row &r) { return r.name; }, 3, false, true},
            {QStringLiteral("Clave"), [](const Row &r) { return r.id; }, 1, false, false},
            {QStringLiteral("Total"), [](const Row &r) { return QString::number(r.total, 'f', 2); },
             1, true, true}};
}

QList<Row> filtered(const QString &query)
{
    QList<Row> out;
    for (const Row &row : rows())
        if (row.name.contains(query))
            out.append(row);
    return out;
}

QStringList filteredNames(const QString &query)
{
    QStringList out;
    for (const QString &name : names())
        if (name.contains(query))
            out.append(name);
    return out;
}

// Alternates two searches so every iteration really changes the rows.
QString query(int iteration)
{
    // Iteration 0 searches "12" and finds 3,970 rows; iteration 1 searches "7" and finds 40,951.
    // The mean therefore mixes a small and a large result, and depends on both being run about
    // equally often.
    return iteration % 2 ? QStringLiteral("7") : QStringLiteral("12");
}

void BM_DataListView_FirstPaint(benchmark::State &state)
{
    rows();
    for (auto _ : state) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new DataListView(new EmptyStateWidget(AppIconName::inventory,
                                                           QStringLiteral("Sin productos"),
                                                           QStringLiteral("Nada que mostrar.")));
        layout->addWidget(view);
        view->setItems(rows(), columns());
        window.resize(1024, 768);
        window.show();
        // grab() renders the window synchronously, so the frame is finished inside the iteration
        // without running the event loop. The window's destruction at the end of the body is timed
        // too.
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_DataListView_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_QListView_FirstPaint(benchmark::State &state)
{
    names();
    for (auto _ : state) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new QListView;
        // Lets the view take one item's size for all of them instead of measuring every row.
        view->setUniformItemSizes(true);
        // setModel() does not take ownership, so the view is made the model's parent and frees it
        // each iteration.
        auto *model = new QStringListModel(names(), view);
        view->setModel(model);
        layout->addWidget(view);
        window.resize(1024, 768);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_QListView_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_DataListView_Filter(benchmark::State &state)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new DataListView(new EmptyStateWidget(
        AppIconName::inventory, QStringLiteral("Sin productos"), QStringLiteral("Nada.")));
    layout->addWidget(view);
    view->setItems(rows(), columns());
    window.resize(1024, 768);
    window.show();
    // Paints once before the loop, keeping the first frame's cost out of the filter figure.
    window.grab();
    int iteration = 0;
    for (auto _ : state) {
        // The scan over all rows and the copying of matches are timed along with the widget's own
        // work, as in the QListView counterpart.
        view->setItems(filtered(query(iteration++)), columns());
        view->canvas()->viewport()->repaint();
    }
}
BENCHMARK(BM_DataListView_Filter)->Unit(benchmark::kMillisecond);

void BM_QListView_Filter(benchmark::State &state)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new QListView;
    view->setUniformItemSizes(true);
    auto *model = new QStringListModel(names(), view);
    view->setModel(model);
    layout->addWidget(view);
    window.resize(1024, 768);
    window.show();
    window.grab();
    int iteration = 0;
    for (auto _ : state) {
        model->setStringList(filteredNames(query(iteration++)));
        // repaint() draws immediately; update() would only queue a paint that this loop never
        // processes.
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_QListView_Filter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which chooses its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    return benchbusy::runMain(argc, argv);
}
