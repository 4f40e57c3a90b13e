#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/category.h"

namespace store {
class Database;
}

class ICategoryRepository
{
public:
    virtual ~ICategoryRepository() = default;

    virtual std::vector<Category> getCategories() = 0;
    // Stores the category as given; a stored one with the same uid is replaced.
    virtual void saveCategory(const Category &category) = 0;
    // Stores a new category named `name` under a uid no stored category holds, chosen in the
    // same transaction as the write; answers it as stored.
    virtual Category addCategory(const QString &name) = 0;
    // Uids that are not stored are ignored.
    virtual void deleteCategories(const QStringList &uids) = 0;
};

class LocalCategoryRepository final : public ICategoryRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalCategoryRepository(store::Database &db);

    std::vector<Category> getCategories() override;
    void saveCategory(const Category &category) override;
    Category addCategory(const QString &name) override;
    void deleteCategories(const QStringList &uids) override;

private:
    store::Database &m_db;
};
