#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/product.h"
#include "app/providers/folded_names.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class ProductFormModal;
class QStackedLayout;
class SearchField;

// "/products": the catalogue with its search, detail sheet, editor, labels and the choice of
// what the till shows. Users who may not manage products see a lock panel, except in easy mode,
// where the list is shown read-only.
class ProductsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductsScreen)

public:
    explicit ProductsScreen(AppState &state, QWidget *parent = nullptr);

    bool showsLockPanel() const;
    DataListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    QString subtitle() const { return m_subtitle; }
    QWidget *lockPanel() const { return m_lock; }
    const QString &searchText() const { return m_searchText; }
    // The products the list shows, in order.
    const std::vector<Product> &visible() const { return m_visible; }

    void setSearchText(const QString &text);
    QCoro::Task<void> _showDetail(Product product, bool canManage);
    ProductFormModal *_openForm(std::optional<Product> product = std::nullopt);
    QCoro::Task<void> _toggleActive(Product product);
    // Saves the listed products whose flag differs with the requested one; answers how many
    // were stored.
    QCoro::Task<int> _setActive(std::vector<Product> products, bool active,
                                std::function<void()> done);
    // The row menu's choice: "edit", "labels" or "toggle".
    void runRowAction(const Product &product, const QString &value);

private:
    void rebuild();
    void scheduleRebuild();
    bool canManage() const;
    bool listShown() const;

    AppState &m_state;
    QString m_searchText;
    QString m_subtitle;
    std::vector<Product> m_visible;
    FoldedNames m_foldedNames;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    QWidget *m_body = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_lock = nullptr;
    QWidget *m_listPage = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    AppScaffold *m_scaffold = nullptr;
};
