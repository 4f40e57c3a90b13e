#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include "app/providers/folded_names.h"

class AppOverlay;
class AppSelect;
class AppState;
class EmptyStateWidget;
class QLineEdit;
class QListView;
class QStackedLayout;
struct Product;

// One line of the product chooser.
struct MapperLine
{
    QString uid;
    QString name;
    QString subtitle; // category (or "Sin categoría"), " • " and the unit symbol
    double price = 0; // of the default presentation; 0 without one
};

// The lines the chooser lists, in catalogue order.
class MapperModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapperModel)

public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(std::vector<MapperLine> lines);
    const std::vector<MapperLine> &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<MapperLine> m_lines;
};

// The product chooser of the purchase wizard, shown in an entity sheet: a search, a category
// choice and the products that pass both. A tap closes the sheet answering that product's uid.
class ProductMapperList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductMapperList)

public:
    // `offers`: the products it may list; all without one.
    ProductMapperList(AppState &state, AppOverlay &overlay, const QString &initialQuery,
                      std::function<bool(const Product &)> offers = {}, QWidget *parent = nullptr);

    // The search as it starts: the text up to its first blank.
    static QString firstWord(const QString &text);

    QLineEdit *searchEdit() const { return m_search; }
    AppSelect *categorySelect() const { return m_categorySelect; }
    QListView *list() const { return m_list; }
    const std::vector<MapperLine> &lines() const { return m_model->lines(); }
    const QStringList &categories() const { return m_categories; }
    bool showsEmpty() const;

    void setSearch(const QString &text);
    void setCategory(const std::optional<QString> &category);
    // A tap on the line.
    void choose(int line);

private:
    void filter();

    AppState &m_state;
    QPointer<AppOverlay> m_overlay;
    QString m_searchText;
    FoldedNames m_foldedNames;
    std::function<bool(const Product &)> m_offers;
    std::optional<QString> m_category;
    QStringList m_categories;
    QLineEdit *m_search = nullptr;
    AppSelect *m_categorySelect = nullptr;
    QStackedLayout *m_area = nullptr;
    QListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    MapperModel *m_model = nullptr;
};
