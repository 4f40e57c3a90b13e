#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/parking.h"
#include "app/services/parking_api.h"

class AppScaffold;
class AppState;
class QVBoxLayout;

// "/parking-stats": the car park's last 30 days from the server's tickets (cars inside, exits to
// close, closed exits, the open estimate, the tariffs and the last 10 closed exits). Read only.
class ParkingStatsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParkingStatsScreen)

public:
    explicit ParkingStatsScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<void> _loadTickets();

    bool loading() const { return m_loading; }
    const std::vector<ParkingTicket> &tickets() const { return m_tickets; }
    // The value shown beside a label of the summary or a tariff (tests); empty when absent.
    QString shownValue(const QString &label) const;
    // The plates of "Últimas salidas cerradas", in order.
    QStringList closedPlates() const;
    // The subtitle under a closed exit's plate.
    QString closedSubtitle(const QString &placa) const;

private:
    void checkBranch();
    void rebuild();

    AppState &m_state;
    ParkingApi m_api;
    bool m_loading = true;
    std::optional<QString> m_branchKey;
    std::vector<ParkingTicket> m_tickets;
    int m_generation = 0;
    AppScaffold *m_scaffold = nullptr;
    QVBoxLayout *m_column = nullptr;
};
