/*
 * Checks the review tab of a count: how its rows fall under the filters, how the list of uncounted
 * products is loaded, and how chosen rows are sent to be recounted. make() builds the tab from a
 * count map and shows it; the map's "productos" feed the rows and its "resumen" feeds the number
 * of uncounted products. The tab gets a callback in place of the parent's reload, which only adds
 * to `reloads`. Routes for the extra paths are set before the tab asks for them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/providers/app_state.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"
#include "physinv_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace physinvtest;
using Filtro = ReviewTab::Filtro;

namespace {

// The tab's reload callback has to return a task; this one is finished as soon as it is called.
QCoro::Task<void> done()
{
    co_return;
}

Json row(const char *uid, const char *name, const Json &sistema, const Json &contado,
         const Json &diferencia, const Json &valor, const Json &who = Json::array())
{
    Json out = {{"producto_uid", uid}, {"nombre", name}, {"sistema", sistema},
                {"contado", contado},  {"valor", valor}, {"contado_por", who}};
    // A discarded value stands for "no such key", since nullptr already means a JSON null. Rows
    // can thus have the difference absent, null or empty, three cases the tab must treat alike.
    if (!diferencia.is_discarded())
        out["diferencia"] = diferencia;
    return out;
}

class ReviewTabTest : public CountScreenTest
{
protected:
    void SetUp() override
    {
        CountScreenTest::SetUp();
        // Comes before make(), which hands state() to the tab.
        start(UserRole::admin);
    }

    ReviewTab *make(const Json &map)
    {
        tab = std::make_unique<ReviewTab>(state(), map, [this] {
            ++reloads;
            return done();
        });
        showAt(tab.get());
        // The fixture keeps ownership; a second make() in the same test would destroy the first
        // tab.
        return tab.get();
    }
    QStringList names() const
    {
        QStringList out;
        // In the order shown, so comparing the names checks the order as well as the choice.
        for (const ReviewTab::Fila &fila : tab->shown())
            out.append(fila.nombre);
        return out;
    }

    std::unique_ptr<ReviewTab> tab;
    int reloads = 0;
};

// One shortage (-2), one surplus (+2) and one exact match (0), then three rows without a usable
// difference: an empty string, a null and no key at all.
Json rows()
{
    return Json::array({
        row("p1", "Café de olla", 10, 8, -2, -45.5, Json::array({"Ana", "Luis"})),
        row("p2", "Azúcar", 5, 7, 2, 30),
        row("p3", "Arroz", 4, 4, 0, 0),
        row("p4", "Sal", 3, 3, "", nullptr),
        row("p5", "Frijol", 3, 3, nullptr, nullptr),
        row("p6", "Pan", 1, nullptr, Json(Json::value_t::discarded), nullptr),
    });
}

TEST_F(ReviewTabTest, FiltersTheirCountsAndCells)
{
    make(countMap(u"contando"_s, {{"productos", rows()}}));
    // The tab starts on the differences, which the recount test relies on when it reads shown()
    // without choosing a filter.
    EXPECT_EQ(tab->filtro(), Filtro::diferencia);
    const struct
    {
        Filtro filtro;
        int count;
        QStringList names;
        const char *chip;
    } cases[] = {
        {Filtro::diferencia, 2, {u"Café de olla"_s, u"Azúcar"_s}, "Con diferencia  2"},
        {Filtro::faltantes, 1, {u"Café de olla"_s}, "Faltantes  1"},
        {Filtro::sobrantes, 1, {u"Azúcar"_s}, "Sobrantes  1"},
        {Filtro::cuadran, 1, {u"Arroz"_s}, "Cuadran  1"},
    };
    // The number on each chip is checked before its filter is chosen, so it can't depend on the
    // filter in use. The differences are the shortages and surpluses together: 1 + 1 = 2.
    for (const auto &c : cases) {
        EXPECT_EQ(tab->chipCount(c.filtro), c.count);
        EXPECT_EQ(tab->chip(c.filtro)->text(), QString::fromUtf8(c.chip));
        tab->_elegirFiltro(c.filtro);
        EXPECT_EQ(names(), c.names) << c.chip;
        EXPECT_TRUE(tab->chip(c.filtro)->isChecked());
    }
    // Rows without a difference (absent, null or "") are in none of them.
    for (const ReviewTab::Fila &fila : tab->filas()) {
        if (fila.productoUid == u"p4"_s || fila.productoUid == u"p5"_s ||
            fila.productoUid == u"p6"_s) {
            EXPECT_FALSE(fila.diferencia) << fila.productoUid.toStdString();
        }
    }
    // Taken from the summary, 10 in scope less 2 counted, and not from the rows, where only "p6"
    // has no count.
    EXPECT_EQ(tab->chip(Filtro::sinContar)->text(), u"Sin contar  8"_s);

    tab->_elegirFiltro(Filtro::diferencia);
    const DataListModel &model = tab->list()->model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cell(0, 0), u"Café de olla"_s);
    EXPECT_EQ(model.look(0, 0).subtitle, u"Contó: Ana, Luis"_s);
    EXPECT_EQ(model.cell(0, 1), u"10"_s);
    // The sign is U+2212, the true minus, not the ASCII hyphen; the two would not compare equal.
    EXPECT_EQ(model.cell(0, 3), u"Falta \u22122"_s);
    EXPECT_EQ(model.look(0, 3).badge, AppBadgeVariant::destructive);
    EXPECT_EQ(model.cell(0, 4), u"\u2212$45.50"_s);
    EXPECT_EQ(model.cell(1, 3), u"Sobra +2"_s);
    EXPECT_EQ(model.look(1, 3).badge, AppBadgeVariant::warning);
    EXPECT_EQ(model.cell(1, 4), u"+$30.00"_s);
    tab->_elegirFiltro(Filtro::cuadran);
    EXPECT_EQ(tab->list()->model().cell(0, 3), u"Cuadra"_s);
    EXPECT_EQ(tab->list()->model().look(0, 3).badge, AppBadgeVariant::outline);
    // A zero value has no sign, unlike the shortage and the surplus above.
    EXPECT_EQ(tab->list()->model().cell(0, 4), u"$0.00"_s);

    // The search ignores case and accents.
    tab->_elegirFiltro(Filtro::diferencia);
    tab->setSearchText(u"CAFÉ"_s);
    EXPECT_EQ(names(), QStringList{u"Café de olla"_s});
    tab->setSearchText(u"leche"_s);
    EXPECT_TRUE(tab->list()->showsEmpty());
    // The title names the filter in use even though it is the search that left nothing.
    EXPECT_EQ(tab->list()->emptyState()->title(), u"Nada con diferencia"_s);
}

TEST_F(ReviewTabTest, NotCountedListOnDemand)
{
    int asked = 0;
    server.route("GET", kDetail + u"sin-contar/"_s, [&asked](const FakeRequest &) {
        ++asked;
        return FakeResponse::json(
            200, {{"resultados", Json::array({{{"producto_uid", "p9"},
                                               {"nombre", "Cloro"},
                                               {"sistema", 2},
                                               {"codigo_barras", "7501000000099"}}})}});
    });
    make(countMap(u"contando"_s, {{"productos", rows()}}));
    // Building the tab must not load this list; it is asked for only when its filter is chosen.
    EXPECT_EQ(asked, 0);
    // "Ver lista" in the summary chooses the filter.
    QPushButton *verLista = nullptr;
    for (QPushButton *b : tab->summaryBox()->findChildren<QPushButton *>()) {
        if (b->text() == u"Ver lista"_s)
            verLista = b;
    }
    ASSERT_NE(verLista, nullptr);
    verLista->click();
    EXPECT_EQ(tab->filtro(), Filtro::sinContar);
    // The filter changes at once, but the rows come with the server's answer.
    ASSERT_TRUE(waitUntil([&] { return tab->listaSinContar().has_value(); }));
    EXPECT_EQ(tab->list()->model().cell(0, 0), u"Cloro"_s);
    EXPECT_EQ(tab->list()->model().look(0, 0).subtitle, u"7501000000099"_s);
    EXPECT_TRUE(tab->list()->model().look(0, 0).subtitleMono);
    EXPECT_EQ(tab->list()->model().cell(0, 2), u"\u2014"_s);
    EXPECT_FALSE(tab->list()->selection().selectable());

    // Chosen again: loaded again. A failure shows its alert; "Reintentar" loads once more.
    server.enqueue("GET", kDetail + u"sin-contar/"_s, FakeResponse::json(500, {{"detail", "x"}}));
    tab->_elegirFiltro(Filtro::sinContar);
    ASSERT_TRUE(waitUntil([&] { return tab->errorSinContar().has_value(); }));
    // Still 1 because the queued 500 was answered without calling the route's handler, where
    // `asked` is raised.
    EXPECT_EQ(asked, 1);
    const auto alerts = tab->failureBox()->findChildren<AppAlert *>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->title(), u"No se pudo cargar la lista de sin contar"_s);
    tab->failureBox()->findChildren<QPushButton *>().first()->click();
    ASSERT_TRUE(waitUntil([&] { return tab->listaSinContar().has_value(); }));
    EXPECT_EQ(asked, 2);
    // The other filters never show it.
    tab->_elegirFiltro(Filtro::faltantes);
    EXPECT_FALSE(tab->failureBox()->isVisible());
}

TEST_F(ReviewTabTest, MoreCountedThanInScopeLeavesNothingToList)
{
    // The summary is changed in place because a "resumen" passed as an extra would replace the
    // whole default one.
    Json map = countMap(u"contando"_s, {{"productos", rows()}});
    map["resumen"]["en_alcance"] = 10;
    map["resumen"]["contados"] = 12;
    make(map);
    // 10 in scope less 12 counted would be -2; the number stops at 0 and the summary offers no
    // list.
    EXPECT_EQ(tab->chipCount(Filtro::sinContar), 0);
    for (QPushButton *b : tab->summaryBox()->findChildren<QPushButton *>()) {
        EXPECT_NE(b->text(), u"Ver lista"_s);
    }
}

TEST_F(ReviewTabTest, RecountSelectedRows)
{
    std::vector<Json> bodies;
    server.route("POST", kDetail + u"recontar/"_s, [&bodies](const FakeRequest &request) {
        bodies.push_back(request.json());
        return FakeResponse::json(200, {{"recontados", 1}});
    });
    make(countMap(u"contando"_s, {{"productos", rows()}}));
    // An open count lets its rows be selected; the end of this test checks that an applied one
    // does not.
    EXPECT_TRUE(tab->list()->selection().selectable());
    SnackLog snacks(tab.get());

    // A copy taken under the starting filter, so its first row is "p1", the shortage.
    const QList<ReviewTab::Fila> shown = tab->shown();
    int cleared = 0;
    // One whole round: start the task, wait for the question, press the given button and run the
    // task to its end. The callback given to _recontar() stands for clearing the selection.
    auto recount = [&](const QList<ReviewTab::Fila> &chosen, const QString &button) {
        QCoro::Task<void> task = tab->_recontar(chosen, [&cleared] { ++cleared; });
        EXPECT_TRUE(waitUntil([&] { return overlayButton(tab.get(), button) != nullptr; }));
        overlayButton(tab.get(), button)->click();
        runTask(std::move(task));
    };
    // Going back sends nothing.
    recount({shown.first()}, u"Volver"_s);
    EXPECT_TRUE(bodies.empty());
    recount({shown.first()}, u"Recontar"_s);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies.back(), (Json{{"producto_uids", {"p1"}}}));
    EXPECT_TRUE(snacks.waitFor(u"Producto listo para recontar."_s));
    // Two rounds have run by now, but only the confirmed one cleared the selection and asked for a
    // reload.
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(reloads, 1);

    // The size is checked first because indexing past the end of a QList is undefined. The order
    // p3, p1, p2 differs from that of the rows, so the body shows that the chosen order is kept.
    QList<ReviewTab::Fila> three =
        tab->filas().size() >= 3
            ? QList<ReviewTab::Fila>{tab->filas()[2], tab->filas()[0], tab->filas()[1]}
            : QList<ReviewTab::Fila>{};
    // The route answers "recontados": 1 each time, so the 3 in the snack comes from the chosen
    // rows and not from the server.
    recount(three, u"Recontar"_s);
    EXPECT_EQ(bodies.back(), (Json{{"producto_uids", {"p3", "p1", "p2"}}}));
    EXPECT_TRUE(snacks.waitFor(u"3 productos listos para recontar."_s));

    // A failure keeps the selection.
    server.enqueue("POST", kDetail + u"recontar/"_s, FakeResponse::json(503, {{"detail", "x"}}));
    recount({shown.first()}, u"Recontar"_s);
    EXPECT_TRUE(snacks.waitFor(u"No se pudo recontar. Revisa la conexión e inténtalo de nuevo."_s));
    // The 2 are from the two successful rounds; the failed one added nothing.
    EXPECT_EQ(cleared, 2);

    // Applied or cancelled: read-only.
    tab->setInventario(countMap(u"aplicado"_s, {{"productos", rows()}}));
    tab->_elegirFiltro(Filtro::faltantes);
    EXPECT_FALSE(tab->list()->selection().selectable());
}

} // namespace
