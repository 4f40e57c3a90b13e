#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "app/models/category.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class SearchField;

// "/categories": the product categories of the business settings, searched, created, renamed
// (renaming the products that carry them) and deleted through the server.
class CategoriesScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoriesScreen)

public:
    explicit CategoriesScreen(AppState &state, QWidget *parent = nullptr);

    DataListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    const QList<Category> &visible() const { return m_visible; }
    void setSearchText(const QString &text);

    // The create (no category) or rename sheet.
    QCoro::Task<void> _openForm(std::optional<Category> category = std::nullopt);
    // Asks, then deletes through the server; answers whether the categories were deleted.
    QCoro::Task<bool> _remove(QList<Category> categories,
                              std::optional<Category> single = std::nullopt);
    void runRowAction(const Category &category, const QString &value);

private:
    void rebuild();
    void scheduleRebuild();

    AppState &m_state;
    QString m_searchText;
    QList<Category> m_visible;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
};
