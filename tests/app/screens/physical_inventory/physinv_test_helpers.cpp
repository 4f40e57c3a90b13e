/*
 * Builds the JSON answers the count tests serve and points the catalogue fixture at a fake vendor
 * server. SetUp() starts the server and then swaps in an API client with its address; the tests
 * add their routes and open their screens after that. What a test posts can be read back from the
 * server's own record of requests.
 */
#include "physinv_test_helpers.h"

#include <QWidget>

#include "app/services/api_service.h"
#include "tests/support/run_task.h"

namespace physinvtest {

Json captureAnswer(const QString &presentation, const QString &product,
                   const QString &presentationName, const double total)
{
    return {{"captura", {{"id", 1}, {"presentacion_uid", presentation.toStdString()}}},
            {"producto_nombre", product.toStdString()},
            {"presentacion_nombre", presentationName.toStdString()},
            {"contado_total", total}};
}

Json myCapture(const int id, const QString &product, const QString &presentationName,
               const double quantity, const QString &presentation)
{
    return {{"id", id},
            {"producto_nombre", product.toStdString()},
            {"presentacion_nombre", presentationName.toStdString()},
            {"cantidad", quantity},
            {"creado_en", "2025-06-10T18:05:00Z"},
            {"presentacion_uid", presentation.toStdString()}};
}

Json countMap(const QString &estado, const Json &extra)
{
    Json map = {{"uid", kUid.toStdString()},
                {"folio", 7},
                {"nombre", "Cierre de mes"},
                {"estado", estado.toStdString()},
                {"alcance", "todo"},
                {"almacen_nombre", "Bodega"},
                {"sucursal_nombre", "Centro"},
                {"creado_en", "2025-06-10T15:00:00Z"},
                {"resumen",
                 {{"contados", 2},
                  {"en_alcance", 10},
                  {"con_diferencia", 1},
                  {"faltante_valor", 45.5},
                  {"sobrante_valor", 0}}},
                {"productos", Json::array()}};
    // Works on top-level keys only: a null removes the key, so {"resumen", nullptr} gives a count
    // without a summary, and a given "resumen" replaces the whole default one.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it->is_null())
            map.erase(it.key());
        else
            map[it.key()] = *it;
    }
    return map;
}

void CountScreenTest::SetUp()
{
    // The base comes first because the client below borrows the fixture's stores. The server must
    // listen before baseUrl() is read.
    CatalogScreenTest::SetUp();
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    fixture.api->setTimeouts({std::chrono::seconds(20), std::chrono::seconds(20)});
}

std::vector<Json> CountScreenTest::capturesSent() const
{
    std::vector<Json> out;
    for (const FakeRequest &request : server.requestsTo("POST", kCapturas))
        out.push_back(request.json());
    return out;
}

void CountScreenTest::showAt(QWidget *widget, const QSize size)
{
    widget->resize(size);
    widget->show();
    // Lets the events of showing and resizing run, so callers find the widget laid out.
    settleEvents();
}

} // namespace physinvtest
