/*
 * Compares the state of one provider with that of a second one loaded from the same database. The
 * second provider shares the alert provider, so the alerts are copied before it loads and compared
 * last.
 */
#include "tests/support/catalogue_match.h"

#include <vector>

#include <gtest/gtest.h>

#include "app/models/product_presentation.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "tests/support/run_task.h"

namespace {

std::vector<ProductPresentation> listOf(std::span<const ProductPresentation> view)
{
    return {view.begin(), view.end()};
}

// Lets two lookups compare by value: pointers from two providers can differ for equal objects,
// while two nulls become two equal empty optionals.
template <class T> std::optional<T> valueOf(const T *found)
{
    return found ? std::optional<T>(*found) : std::nullopt;
}

} // namespace

void expectSameAsFullLoad(ProductProvider &held, store::Database &db, StockAlertProvider &alerts,
                          const QStringList &alsoAsked)
{
    // Must stay ahead of the second provider, whose load replaces these alerts; read later, the
    // lists would be compared with themselves.
    const std::vector<StockAlertEvent> heldAlerts = alerts.alerts();
    const QStringList heldMarks = alerts.acknowledgedKeys();
    ProductProvider loaded(db, alerts);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isLoading(); }));

    EXPECT_EQ(held.products(), loaded.products());
    QStringList uids = alsoAsked;
    for (const Product &product : loaded.products())
        uids.append(product.uid);
    for (const QString &uid : uids) {
        EXPECT_EQ(valueOf(held.productByUid(uid)), valueOf(loaded.productByUid(uid)))
            << uid.toStdString();
        EXPECT_EQ(listOf(held.cachedPresentationsFor(uid)),
                  listOf(loaded.cachedPresentationsFor(uid)))
            << uid.toStdString();
        EXPECT_EQ(held.defaultPresentationFor(uid), loaded.defaultPresentationFor(uid))
            << uid.toStdString();
    }
    // The uids come from the store, so a presentation that `held` lacks still shows up as a
    // mismatch.
    for (const ProductPresentation &stored : LocalProductRepository(db).getAllPresentations()) {
        EXPECT_EQ(held.presentationByUid(stored.uid), loaded.presentationByUid(stored.uid))
            << stored.uid.toStdString();
    }
    EXPECT_EQ(heldAlerts, alerts.alerts());
    EXPECT_EQ(heldMarks, alerts.acknowledgedKeys());
}
