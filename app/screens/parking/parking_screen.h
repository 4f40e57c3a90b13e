#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/parking.h"
#include "app/models/product.h"
#include "app/services/parking_api.h"

class AppScaffold;
class AppState;
class QProgressBar;
class QVBoxLayout;
class SearchField;

// "/parking": the cars inside the selected branch's car park and the exits whose charge the
// server has prepared. An entry registers a plate and a tariff; an exit is prepared by the
// server and its lines go to the sale screen's open ticket, where it is paid; the operator then
// completes it (or reopens it). Nothing is kept on the device.
class ParkingScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParkingScreen)

public:
    struct Hooks
    {
        // Opens the sale screen over this one; the page shown, null when it could not open.
        std::function<QWidget *(ParkingScreen &screen)> openPos;
    };

    explicit ParkingScreen(AppState &state, QWidget *parent = nullptr);
    ParkingScreen(AppState &state, Hooks hooks, QWidget *parent = nullptr);

    static Hooks installedHooks();

    QCoro::Task<void> _loadTickets();
    QCoro::Task<void> _cargarTickets();
    QCoro::Task<void> _registerEntry(std::optional<Product> tarifa);
    QCoro::Task<void> _showExitSheet(ParkingTicket ticket);
    QCoro::Task<bool> _prepareCheckout(ParkingTicket ticket);
    QCoro::Task<void> _markTicketCompleted(ParkingTicket ticket);
    QCoro::Task<void> _reopenTicket(ParkingTicket ticket);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::vector<ParkingTicket> &tickets() const { return m_tickets; }
    AppScaffold *scaffold() const { return m_scaffold; }
    SearchField *searchField() const { return m_search; }
    // The rows on screen: their plates, in order (tests).
    QStringList activePlates() const;
    QStringList pendingPlates() const;
    // The button of a row (tests); null when the row or button is not shown.
    QWidget *rowButton(const QString &placa, const QString &text) const;
    // Loads started (tests).
    int loads() const { return m_loads; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs one ticket action at a time: false when another runs or it failed (its message shown).
    QCoro::Task<bool> _accion(std::function<QCoro::Task<void>()> action);
    void checkBranch();
    void rebuild();
    void setBusy(bool busy);
    QString branchUid() const;
    QWidget *activeRow(const ParkingTicket &ticket);
    QWidget *pendingRow(const ParkingTicket &ticket);
    // After the till a prepared exit was sent to is left: a paid exit stays ready to close, an
    // unpaid one goes back inside.
    QCoro::Task<void> _alVolverDeCaja(ParkingTicket ticket, QPointer<QWidget> pos);
    // Reopens the exit and reloads; false when the server did not reopen it.
    QCoro::Task<bool> _devolverADentro(ParkingTicket ticket);
    // Whether a sale of this device that pays the exit has not reached the server yet; shows
    // why the exit is left as it is when so.
    QCoro::Task<bool> _pagadaSinSubir(ParkingTicket ticket);
    QCoro::Task<bool> submitEntry(QString placa, Product tarifa, QString notas,
                                  std::shared_ptr<QString> registrada);

    AppState &m_state;
    Hooks m_hooks;
    ParkingApi m_api;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_branchKey;
    QString m_busqueda;
    std::vector<ParkingTicket> m_tickets;
    int m_loads = 0;
    int m_generation = 0;
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_active = nullptr;
    QVBoxLayout *m_pending = nullptr;
    QVBoxLayout *m_column = nullptr;
};
