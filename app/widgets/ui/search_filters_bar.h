/*
 * Pairs a search field supplied by the caller with a filters button the bar creates, and gives
 * access to both after construction.
 */
#pragma once

#include <functional>

#include <QWidget>

class FiltersButton;
class SearchField;

// A search field with the "Filtros" button beside it.
class SearchFiltersBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchFiltersBar)

public:
    SearchFiltersBar(SearchField *search, std::function<void()> onFilters, int activeFilters,
                     QWidget *parent = nullptr);

    SearchField *search() const { return m_search; }
    FiltersButton *filtersButton() const { return m_button; }

private:
    // Both become children of the bar, which deletes them with itself.
    SearchField *m_search;
    FiltersButton *m_button;
};
