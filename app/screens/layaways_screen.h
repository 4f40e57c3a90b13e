#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/services/layaway_api.h"
#include "app/widgets/common/queued_call.h"
#include "platform/core/json.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class FiltersButton;
class KitLabel;

// "/layaways": the server's layaways of the selected branch by state, one layaway's detail, a
// further payment into the open turn and the cancellation, with the company's penalty, refunded
// to the drawer or to the customer's wallet. Nothing is kept on the device.
class LayawaysScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayawaysScreen)

public:
    static inline const QString kOnlineOnly =
        QStringLiteral("Los apartados se consultan en línea. Revisa tu conexión.");
    static inline const QString kPaymentNeedsTurn =
        QStringLiteral("Abre un turno de caja para recibir el abono.");
    static inline const QString kRefundNeedsTurn =
        QStringLiteral("Abre un turno de caja para devolver el efectivo.");

    // The first load starts after the first frame.
    explicit LayawaysScreen(AppState &state, QWidget *parent = nullptr);

    const QString &stateFilter() const { return m_filter; }
    const std::vector<Json> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }
    FiltersButton *filtersButton() const { return m_filters; }
    KitLabel *filterTitle() const { return m_filterTitle; }

    // A new state filter reloads the list; the same one again does nothing.
    void setStateFilter(const QString &key);
    // The register whose open turn takes the money: the selected branch's, the ticket's first.
    std::optional<QString> _caja() const;

    QCoro::Task<void> _cargar();
    QCoro::Task<void> _abrirFiltros();
    QCoro::Task<void> _detalle(Json row);
    QCoro::Task<void> _abonar(Json detail);
    QCoro::Task<void> _cancelar(Json detail);

private:
    void rebuild();
    void reload();
    void run(QCoro::Task<void> task, const QString &where);

    AppState &m_state;
    LayawayApi m_api;
    QString m_filter = QStringLiteral("vigente");
    std::vector<Json> m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    AppScaffold *m_scaffold = nullptr;
    KitLabel *m_filterTitle = nullptr;
    FiltersButton *m_filters = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
};
