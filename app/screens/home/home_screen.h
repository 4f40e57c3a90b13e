#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "app/services/report_api.h"

class AppScaffold;
class AppState;
class QVBoxLayout;

// "/inicio": the greeting, today / this week / this month's figures from the server's summary,
// what needs attention, the sales chart, the best sellers and the staff who sell most, and the
// first-steps checklist until it is folded away. Only what the user may open is offered.
class HomeScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeScreen)

public:
    // Opens a route above the dashboard, or the web administration site at a path; tests
    // replace them.
    using OpenRoute = std::function<void(HomeScreen &, const QString &)>;

    explicit HomeScreen(AppState &state, QWidget *parent = nullptr);

    static const std::vector<std::pair<QString, QString>> &periods();

    QCoro::Task<void> _cargar();
    void _elegir(const QString &periodo);
    QCoro::Task<void> _actualizar();
    QCoro::Task<void> _cargarPasos();
    void _ocultarPasos(bool hidden);
    void _irPaso(const QString &key);
    void _ir(const QString &route);
    bool _puede(const QString &route) const;
    QString _clavePasos() const;

    void setOpeners(OpenRoute openRoute, OpenRoute openWeb);
    const QString &periodo() const { return m_periodo; }
    const std::map<QString, ReportSummary> &summaries() const { return m_summaries; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    const std::optional<Json> &pasos() const { return m_pasos; }
    bool pasosOcultos() const { return m_pasosOcultos; }
    QWidget *page() const { return m_page; }
    AppScaffold *scaffold() const { return m_scaffold; }
    // Also the moment tests pin the greeting to.
    const QDateTime &openedAt() const { return m_openedAt; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void updateHeader();
    bool canSeeCosts() const;

    AppState &m_state;
    ReportApi m_api;
    QDateTime m_openedAt;
    QString m_periodo = QStringLiteral("hoy");
    std::map<QString, ReportSummary> m_summaries;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<Json> m_pasos;
    bool m_pasosOcultos = false;
    bool m_started = false;
    OpenRoute m_openRoute;
    OpenRoute m_openWeb;
    AppScaffold *m_scaffold;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_page;
};
