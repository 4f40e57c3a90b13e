#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/rental.h"
#include "app/services/rental_api.h"

class AppScaffold;
class AppState;
class QStackedWidget;
class QVBoxLayout;
class RentalCalendario;
class RentalFeed;
class RentalsTabBar;
class SearchField;

// "/rentals": the rental shop's contracts of the branch selected on this device, by tab (today,
// in progress, overdue, booked, the month calendar, history) with the server's counters, a
// search, and "Nueva renta". Opening a contract pushes "/rental-form"; when it closes the
// counters, lists and calendar load again. Nothing is stored on the device.
class RentalsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalsScreen)

public:
    // Opens the contract screen (none: a new contract) over this one; the page shown, null when
    // it could not open. Tests replace it.
    using OpenForm = std::function<QWidget *(RentalsScreen &, std::optional<QString>)>;

    explicit RentalsScreen(AppState &state, QWidget *parent = nullptr);
    RentalsScreen(AppState &state, OpenForm openForm, QWidget *parent = nullptr);

    static OpenForm installedOpenForm();

    void _cargarConteos();
    QCoro::Task<void> _abrir(std::optional<QString> uid);
    void _recargar();

    AppState &appState() const { return m_state; }
    const RentalCounts &conteos() const { return m_conteos; }
    const QString &sucursalUid() const { return m_sucursalUid; }
    int version() const { return m_version; }
    RentalsTabBar *tabBar() const { return m_tabBar; }
    SearchField *searchField() const { return m_search; }
    AppScaffold *scaffold() const { return m_scaffold; }
    void setTab(int index);
    // The list of a tab (null for the calendar's, or before the tab was first shown).
    RentalFeed *feed(int tab) const;
    RentalCalendario *calendario() const;
    // Counter loads started (tests).
    int conteoLoads() const { return m_conteoLoads; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> cargarConteos();
    void checkBranch();
    void showTab(int index);
    void pushParams();
    void applyCounts();

    AppState &m_state;
    OpenForm m_openForm;
    RentalApi m_api;
    QString m_sucursalUid;
    std::optional<QString> m_sucursalVista;
    RentalCounts m_conteos;
    QString m_busqueda;
    int m_version = 0;
    int m_conteoLoads = 0;
    int m_conteoGeneration = 0;
    AppScaffold *m_scaffold;
    SearchField *m_search;
    RentalsTabBar *m_tabBar;
    QStackedWidget *m_pages;
    QVBoxLayout *m_column;
    std::vector<QPointer<QWidget>> m_tabPages;
};
