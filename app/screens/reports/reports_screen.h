#pragma once

#include <map>
#include <optional>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/services/report_api.h"

class AppScaffold;
class AppState;
class QScrollArea;
class QTabBar;
class QVBoxLayout;
class ReportPeriodButtons;
class ReportResumenTab;

// "/reports": the business's figures for one period at a time, in up to nine tabs. The selected
// period is asked for first; once it is in, the other four are fetched in the background so
// that switching is instant. Summaries live only while the screen is open.
class ReportsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportsScreen)

public:
    struct Tab
    {
        QString key;
        QString title;
        QString description;
    };
    static const QList<Tab> &tabTable();
    // The tabs shown for a summary (none yet: the seven fixed ones).
    static QStringList tabsFor(const ReportSummary *summary);

    explicit ReportsScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<void> _cargar();
    QFuture<ReportSummary> _pedir(const QString &periodo);
    void _precargar();
    void _elegirPeriodo(const QString &periodo);
    QCoro::Task<void> _actualizar();

    const QString &periodo() const { return m_periodo; }
    const std::map<QString, ReportSummary> &summaries() const { return m_summaries; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    QStringList tabKeys() const { return m_tabs; }
    QString currentTab() const;
    void setCurrentTab(const QString &key);
    QTabBar *tabBar() const { return m_tabBar; }
    QWidget *page() const { return m_page; }
    AppScaffold *scaffold() const { return m_scaffold; }
    ReportPeriodButtons *periodButtons() const { return m_periods; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showTab();
    const ReportSummary *selectedSummary() const;

    AppState &m_state;
    ReportApi m_api;
    QString m_periodo = QStringLiteral("mes");
    std::map<QString, ReportSummary> m_summaries;
    std::map<QString, QFuture<ReportSummary>> m_inFlight;
    std::optional<QString> m_error;
    bool m_loading = false;
    QStringList m_tabs;
    AppScaffold *m_scaffold;
    QTabBar *m_tabBar;
    ReportPeriodButtons *m_periods;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QVBoxLayout *m_body;
    QPointer<QWidget> m_page;
    QPointer<ReportResumenTab> m_resumen;
};
