/*
 * Puts the given search field and a filters button of its own in one row; the field has the only
 * stretch, so it takes the spare width.
 */
#include "app/widgets/ui/search_filters_bar.h"

#include <QHBoxLayout>

#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"

SearchFiltersBar::SearchFiltersBar(SearchField *search, std::function<void()> onFilters,
                                   const int activeFilters, QWidget *parent)
    : QWidget(parent), m_search(search),
      m_button(new FiltersButton(std::move(onFilters), activeFilters, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(search, 1);
    row->addWidget(m_button);
}
