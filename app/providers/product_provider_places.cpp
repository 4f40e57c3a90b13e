// ProductProvider: the lists edited after a reload of some products, in place where they stood.

#include "app/providers/product_provider.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include <QSet>

namespace {

// Store order: the order of the ids.
template <class Record> void sortById(std::vector<Record> &records)
{
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.id < b.id; });
}

template <class Record> void insertById(std::vector<Record> &list, Record record)
{
    const auto at = std::lower_bound(list.begin(), list.end(), record.id,
                                     [](const Record &held, qint64 id) { return held.id < id; });
    list.insert(at, std::move(record));
}

} // namespace

std::optional<QSet<QString>> ProductProvider::replacedInPlaceSince(const quint64 since) const
{
    if (since < m_placesFrom)
        return std::nullopt;
    QSet<QString> uids;
    for (const auto &[revision, reloaded] : m_inPlace) {
        if (revision > since)
            uids.unite(reloaded);
    }
    return uids;
}

bool ProductProvider::replaceProducts(const QSet<QString> &uids, std::vector<Product> fresh)
{
    sortById(fresh);
    std::vector<Product> &list = *m_products;

    // Usually every product is still stored under the id it had: each keeps its place, and so
    // do the lookups. A product is then replaced where it stands even in a list handed out: a
    // copy of 100,000 products for each sale would cost more than the sale itself.
    std::size_t held = 0;
    for (const QString &uid : uids)
        held += productByUid(uid) ? 1 : 0;
    std::vector<std::size_t> places;
    bool inPlace = held == fresh.size();
    for (std::size_t i = 0; inPlace && i < fresh.size(); ++i) {
        const Product *old = productByUid(fresh[i].uid);
        inPlace = old && old->id == fresh[i].id;
        if (inPlace)
            places.push_back(std::size_t(old - list.data()));
    }
    if (inPlace) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            list[places[i]] = std::move(fresh[i]);
        return true;
    }

    // A list handed out keeps its length and order: the places change in a copy.
    if (m_products.use_count() > 1)
        m_products = std::make_shared<std::vector<Product>>(list);
    std::vector<Product> &edited = *m_products;
    std::erase_if(edited, [&uids](const Product &product) { return uids.contains(product.uid); });
    for (Product &product : fresh)
        insertById(edited, std::move(product));
    forgetProductPlaces();
    return false;
}

bool ProductProvider::replacePresentations(const QSet<QString> &uids,
                                           std::vector<ProductPresentation> fresh)
{
    sortById(fresh);
    // In place when the products have the very presentations they had, under the same ids.
    std::size_t held = 0;
    for (const QString &uid : uids) {
        if (const std::optional<std::size_t> group = groupOf(uid))
            held += rowCountOf(*group);
    }
    std::vector<quint32> places;
    bool inPlace = held == fresh.size();
    for (std::size_t i = 0; inPlace && i < fresh.size(); ++i) {
        const std::optional<quint32> old = rowByUid(fresh[i].uid);
        inPlace = old && m_presentations.row(*old).id == fresh[i].id &&
                  m_presentations.text(m_presentations.row(*old).productUid) ==
                      Utf8Key(fresh[i].productUid).view();
        if (inPlace)
            places.push_back(*old);
    }
    if (inPlace) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            m_presentations.replace(places[i], fresh[i]);
        // The records built of them follow where they stand: views handed out stay valid.
        for (const QString &uid : uids) {
            const std::optional<std::size_t> group = groupOf(uid);
            const auto built = group ? m_built.find(*group) : m_built.end();
            if (built == m_built.end())
                continue;
            std::size_t place = 0;
            forRowsOf(*group, [&](const quint32 row) {
                built->second[place] = m_presentations.record(row, &uid);
                ++place;
            });
        }
        return true;
    }

    // Removed and added again in store order: the rows compared by their UTF-8 keys.
    std::vector<QByteArray> keys;
    for (const QString &uid : uids)
        keys.push_back(uid.toUtf8());
    std::unordered_set<std::string_view> owners;
    for (const QByteArray &key : keys)
        owners.emplace(key.constData(), std::size_t(key.size()));
    std::vector<QByteArray> freshKeys;
    for (const ProductPresentation &presentation : fresh)
        freshKeys.push_back(presentation.uid.toUtf8());
    std::unordered_set<std::string_view> freshUids;
    for (const QByteArray &key : freshKeys)
        freshUids.emplace(key.constData(), std::size_t(key.size()));
    const auto view = [this](const PresentationTable::Text at) {
        const QUtf8StringView text = m_presentations.text(at);
        return std::string_view(text.data(), std::size_t(text.size()));
    };
    m_presentations.eraseRowsIf([&](const PresentationTable::Row &row) {
        return owners.contains(view(row.productUid)) || freshUids.contains(view(row.uid));
    });
    for (const ProductPresentation &presentation : fresh) {
        const std::vector<PresentationTable::Row> &rows = m_presentations.rows();
        const auto at = std::lower_bound(
            rows.begin(), rows.end(), presentation.id,
            [](const PresentationTable::Row &held, qint64 id) { return held.id < id; });
        m_presentations.insert(std::size_t(at - rows.begin()), presentation);
    }
    forgetPresentationPlaces();
    return false;
}

void ProductProvider::forgetProductPlaces()
{
    m_productIndexBuilt = false;
    m_productIndex.clear();
}

void ProductProvider::forgetPresentationPlaces()
{
    m_groupsBuilt = false;
    m_groups.clear();
    m_groupIndex.clear();
    m_gathered.clear();
    m_built.clear();
    m_presentationIndexBuilt = false;
    m_presentationIndex.clear();
}
