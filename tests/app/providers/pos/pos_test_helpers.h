/*
 * Gives the pricing tests a catalogue held in memory and promotions kept in a preferences file in
 * a temporary folder. The catalogue owns the products and presentations and answers lookups
 * through a CatalogueIndex over them, so each addition has to invalidate that index. Promotions
 * take the longer way: the rules are written as JSON text under the provider's key, and the
 * provider then loads them from there.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QTemporaryDir>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/pos/catalogue_index.h"
#include "app/providers/promotion_provider.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

// A loaded catalogue held in memory, as ProductProvider would hold it.
class TestCatalogue final : public PosCatalogue
{
public:
    TestCatalogue() = default;
    // The index refers to this object's own containers, so the index of a copy could end up
    // reading the original's.
    TestCatalogue(const TestCatalogue &) = delete;
    TestCatalogue &operator=(const TestCatalogue &) = delete;

    // Adding another product may move the vector's elements, which breaks the returned reference
    // and pointers from earlier lookups. Call reserve() first if they have to last.
    Product &addProduct(const QString &uid, const QString &name,
                        std::optional<QString> taxId = std::nullopt, double stock = 100)
    {
        Product p;
        p.uid = uid;
        p.name = name;
        p.image = uid + QStringLiteral(".png");
        p.taxId = std::move(taxId);
        p.stockBalances.push_back(WarehouseStock{QStringLiteral("alm"), stock});
        m_products.push_back(std::move(p));
        m_index.invalidate();
        return m_products.back();
    }

    // `factor` is the number of stock units in one presentation, such as 12 for a box. The product
    // need not have been added before.
    ProductPresentation &addPresentation(const QString &uid, const QString &productUid,
                                         std::optional<double> precio,
                                         std::vector<ProductPrice> prices = {}, double factor = 1,
                                         bool isBulk = false)
    {
        ProductPresentation r;
        r.uid = uid;
        r.productUid = productUid;
        r.precio = precio;
        r.priceListPrices = std::move(prices);
        r.factorConversion = factor;
        r.isBulk = isBulk;
        r.unitSymbol = isBulk ? QStringLiteral("kg") : QStringLiteral("pz");
        m_presentations[productUid].push_back(std::move(r));
        m_index.invalidate();
        return m_presentations[productUid].back();
    }

    // Dereferences the result without a check, so the uid must have been added; productByUid() is
    // the one to use when it may be missing.
    const Product &product(const QString &uid) const { return *m_index.productByUid(uid); }
    const ProductPresentation &presentation(const QString &uid) const
    {
        return *m_index.presentationByUid(uid);
    }
    void reserve(std::size_t products) { m_products.reserve(products); }

    const std::vector<Product> &products() const override { return m_products; }
    const Product *productByUid(const QString &uid) const override
    {
        return m_index.productByUid(uid);
    }
    std::span<const ProductPresentation>
    cachedPresentationsFor(const QString &productUid) const override
    {
        return m_index.cachedPresentationsFor(productUid);
    }
    const ProductPresentation *defaultPresentationFor(const QString &productUid) const override
    {
        return m_index.defaultPresentationFor(productUid);
    }
    const ProductPresentation *presentationByUid(const QString &uid) const override
    {
        return m_index.presentationByUid(uid);
    }

private:
    std::vector<Product> m_products;
    CatalogueIndex::Presentations m_presentations;
    // Declared after the two containers it refers to, because fields are built in declaration
    // order.
    CatalogueIndex m_index{m_products, m_presentations};
};

inline ProductPrice listPrice(const QString &list, std::optional<double> price,
                              std::optional<double> threshold)
{
    return ProductPrice{list, price, threshold};
}

// A promotion map as the synchronisation stores it; fields not given keep the reader's
// defaults.
inline Json promotionJson(const QString &id, const QString &type, const QStringList &products,
                          Json extra = Json::object())
{
    Json rule = Json::object();
    rule["id"] = json::fromQString(id);
    rule["name"] = json::fromQString(id);
    rule["type"] = json::fromQString(type);
    rule["productIds"] = json::fromStringList(products);
    // Runs last, so a field in `extra` replaces one of the same name set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rule[it.key()] = it.value();
    return rule;
}

// Company preferences in a temporary folder, with the promotions under "promotions_config".
class TestPromotions
{
public:
    TestPromotions()
        : preferences(dir.filePath(QStringLiteral("prefs.json"))), provider(preferences)
    {}

    void store(const Json &rules)
    {
        // All rules share one key, so each call replaces the earlier set. The provider works with
        // the new rules only after load() has finished, which is why it is run to its end here.
        preferences.setString(PromotionProvider::kConfigKey, json::dump(rules));
        runTask(provider.load());
    }

    // The order of these fields matters: the file path comes from `dir`, and the provider is built
    // on `preferences`. Destruction runs the other way, so the folder goes last.
    QTemporaryDir dir;
    Preferences preferences;
    PromotionProvider provider;
};
