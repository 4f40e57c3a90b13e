#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/widgets/navigation/app_navigator.h"

class QLineEdit;
class QVBoxLayout;

// Opens the module search over the page and, when a module is chosen, switches to it after the
// sheet has closed.
QCoro::Task<void> showAppSearchSheet(QWidget *page);

// The module search: a field and the groups whose title or item labels contain the query,
// compared without case or Spanish accents.
class AppSearchSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSearchSheet)

public:
    AppSearchSheet(QList<NavGroup> groups, QString currentRoute,
                   std::function<void(const QString &)> onChosen, QWidget *parent = nullptr);

    // A group whose title contains the query stays whole; otherwise only its items whose label
    // contains it; groups with neither are left out. An empty query keeps everything.
    static QList<NavGroup> visibles(const QList<NavGroup> &groups, const QString &query);

    QLineEdit *field() const { return m_field; }
    QStringList shownLabels() const;
    bool showsNoResults() const;

    QSize sizeHint() const override;

private:
    void showResults();

    QList<NavGroup> m_groups;
    QString m_route;
    std::function<void(const QString &)> m_onChosen;
    QLineEdit *m_field;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
    QStringList m_shown;
};
