/*
 * Reads and writes categories through the database handle. Plain saves go through
 * record_writes::putOne, while adding and deleting open their own write transaction because they
 * do more than put one given record.
 */
#include "app/repositories/category_repository.h"

#include "app/models/category_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

LocalCategoryRepository::LocalCategoryRepository(store::Database &db) : m_db(db) {}

std::vector<Category> LocalCategoryRepository::getCategories()
{
    return categorys(m_db).query().findAll();
}

void LocalCategoryRepository::saveCategory(const Category &category)
{
    record_writes::putOne(m_db, category);
}

Category LocalCategoryRepository::addCategory(const QString &name)
{
    // "Bebidas" and "Bebidas!" derive the same uid; the replacing uid index would otherwise drop
    // the category stored first.
    return m_db.writeTxn([&] {
        auto collection = categorys(m_db);
        const auto taken = [&collection](const QString &uid) {
            auto query = collection.query();
            // A new query is built for each candidate uid, so the filter of an earlier candidate
            // does not carry over.
            return CategoryQueryFilter::uidEqualTo(query, uid).count() > 0;
        };
        Category category;
        // The lambda lets newUid ask the store whether a candidate is already held.
        category.uid = Category::newUid(name, taken);
        category.name = name;
        collection.put(category);
        return category;
    });
}

void LocalCategoryRepository::deleteCategories(const QStringList &uids)
{
    // Returns before opening a write transaction that would have nothing to delete.
    if (uids.isEmpty())
        return;
    m_db.writeTxn([&] {
        auto collection = categorys(m_db);
        CategoryByIndex::deleteAllByUid(collection, uids);
    });
}
