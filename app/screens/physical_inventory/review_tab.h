#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "app/services/physical_inventory_api.h"
#include "platform/core/json.h"

class AppState;
class CatalogChip;
class DataListView;
class QScrollArea;
class QVBoxLayout;
class SearchField;

// "Revisar": what the system held against what was counted, product by product, as the server
// computed it: the summary, five filters with their counts, a search and the table. While the
// count is open, selected rows can be sent back to be counted again.
class ReviewTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewTab)

public:
    enum class Filtro { diferencia, faltantes, sobrantes, cuadran, sinContar };
    static constexpr std::array<Filtro, 5> kFiltros = {Filtro::diferencia, Filtro::faltantes,
                                                       Filtro::sobrantes, Filtro::cuadran,
                                                       Filtro::sinContar};

    struct Fila
    {
        QString productoUid;
        QString nombre;
        std::optional<double> sistema;
        std::optional<double> contado;
        std::optional<double> diferencia;
        std::optional<double> valor;
        QStringList contadoPor;
        std::optional<QString> codigoBarras;
    };

    static QString label(Filtro filtro);
    static QString emptyTitle(Filtro filtro);
    static QString emptyMessage(Filtro filtro);
    // Whether the filter on differences takes the row (never `sinContar`).
    static bool selects(Filtro filtro, const Fila &fila);
    static Fila filaDeProducto(const Json &row);
    static Fila filaSinContar(const Json &row);

    // `onCambio` reloads the count in the detail screen and completes when it has.
    ReviewTab(AppState &state, Json inventario, std::function<QCoro::Task<void>()> onCambio,
              QWidget *parent = nullptr);
    ~ReviewTab() override;

    // The detail screen's new map; filter, search and the not-counted list stay.
    void setInventario(Json inventario);

    void _elegirFiltro(Filtro filtro);
    QCoro::Task<void> _cargarSinContar();
    QCoro::Task<void> _recontar(QList<Fila> seleccion, std::function<void()> limpiar);
    void setSearchText(const QString &text);
    // Pull-to-refresh: the detail reloads, then the not-counted list when it is shown.
    QCoro::Task<void> pullRefresh();

    Filtro filtro() const { return m_filtro; }
    bool contando() const;
    std::vector<Fila> filas() const;
    // The rows the table shows, in order.
    QList<Fila> shown() const;
    int chipCount(Filtro filtro) const;
    const std::optional<std::vector<Fila>> &listaSinContar() const { return m_listaSinContar; }
    const std::optional<QString> &errorSinContar() const { return m_errorSinContar; }
    DataListView *list() const { return m_list; }
    CatalogChip *chip(Filtro filtro) const { return m_chips.at(std::size_t(filtro)); }
    QWidget *summaryBox() const { return m_summary; }
    QWidget *failureBox() const { return m_failure; }
    SearchField *searchField() const { return m_search; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildHeader();
    void rebuildList(bool fresh);
    int sinContarCount() const;

    AppState &m_state;
    PhysicalInventoryApi m_api;
    Json m_inventario;
    std::function<QCoro::Task<void>()> m_onCambio;
    Filtro m_filtro = Filtro::diferencia;
    std::optional<std::vector<Fila>> m_listaSinContar;
    std::optional<QString> m_errorSinContar;
    QString m_busqueda;
    // A newer load of the not-counted list makes the answers of older ones stale.
    int m_sinContarLoad = 0;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_summary = nullptr;
    QScrollArea *m_chipsArea = nullptr;
    std::array<CatalogChip *, 5> m_chips{};
    QWidget *m_failure = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
};
