#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/presentation_table.h"
#include "app/repositories/kardex_reader.h"

class StockAlertProvider;

namespace store {
class Database;
}

// The product catalogue of the active company in memory: every stored product, active or not,
// and every stored presentation grouped by product uid. One per company epoch; screens read it
// and write products through it, so every change is stored locally first. Its parts:
// product_provider.cpp (lookups and writes), product_provider_load.cpp (reading the store) and
// product_provider_places.cpp (editing the lists after a reload of some products).
class ProductProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductProvider)

public:
    using ProductList = std::shared_ptr<const std::vector<Product>>;

    // Binds to `db` for its whole life and starts loadProducts().
    ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                    QObject *parent = nullptr);
    ~ProductProvider() override;

    // True while any load runs.
    bool isLoading() const { return m_loadsRunning > 0; }
    // True while a load of the whole catalogue runs; a reload of some products (after a sale)
    // replaces them within one turn of the event loop, with nothing to wait for on screen.
    bool isLoadingWhole() const { return m_wholeLoadsRunning > 0; }
    // True while the lists hold only the first products in store order (with their
    // presentations), read first so that a screen shows them while the rest is read: a product
    // not found in them may still be in the catalogue.
    bool holdsFirstPageOnly() const { return m_firstPageOnly; }
    // Finished once the whole catalogue is held or its read failed; at once when it is held.
    QFuture<void> wholeCatalogue() const
    {
        return m_wholeIn ? m_wholeIn->future() : QtFuture::makeReadyFuture();
    }
    // In store order. A list handed out by sharedProducts() keeps its length and order: a load
    // replaces the list whole, and so does a reload that adds, removes or moves products while
    // the list is held; a reload of products stored under the same ids replaces them where they
    // stand.
    const std::vector<Product> &products() const { return *m_products; }
    ProductList sharedProducts() const { return m_products; }
    // Raised by every load and reload: what was built from the lists is stale when it differs.
    quint64 revision() const { return m_revision; }
    // The products reloaded where they stood (every product and presentation kept its place)
    // since revision `since`; none when anything else changed the lists since then.
    std::optional<QSet<QString>> replacedInPlaceSince(quint64 since) const;
    // The loaded product with that uid; null when there is none.
    const Product *productByUid(const QString &uid) const;

    // The presentations are held compactly and their records built on demand. A record asked
    // for by pointer or view is kept from then until the next load or reload; the copies are
    // not, so a walk over every product should take those (or the rows).
    std::optional<ProductPresentation> presentationByUid(const QString &uid) const;
    // The same without a copy: valid until the next load or reload; null when there is none.
    const ProductPresentation *cachedPresentationByUid(const QString &uid) const;
    // The product's presentations in store order; empty when it has none. The view holds until
    // the next load or reload.
    std::span<const ProductPresentation> cachedPresentationsFor(const QString &productUid) const;
    // The same as copies that are not kept.
    std::vector<ProductPresentation> presentationsOf(const QString &productUid) const;
    // The first one marked as default, else the first one; none without presentations.
    std::optional<ProductPresentation> defaultPresentationFor(const QString &productUid) const;
    // The product's presentations as rows of presentationTable(), in store order, without
    // building a record: `visit(const PresentationTable::Row &)`.
    template <class Visit> void visitPresentations(const QString &productUid, Visit &&visit) const
    {
        const std::optional<std::size_t> group = groupOf(productUid);
        if (group)
            forRowsOf(*group, [&](const quint32 row) { visit(m_presentations.row(row)); });
    }
    const PresentationTable &presentationTable() const { return m_presentations; }

    // Every product's uid beside its name in lower case, in store order (the kardex's search by
    // name): folded once per catalogue on the worker, then kept up to date by the reloads that
    // rename products where they stand. Finished at once when it follows the lists as they are.
    QFuture<std::shared_ptr<const KardexNames>> loweredNames();

    // While only the first page is held, a search need not wait for the whole catalogue: the
    // products beyond the page that `query` finds in the store (by name or code, folded as the
    // sale screen's search folds; up to `limit` of each) are read on the worker with their
    // presentations and put into the page in store order, and listeners are told. The names and
    // the codes that start with the query come first (`firstAdded` is told how many of them were
    // added), then those whose codes hold it further in. Answers how many were added in all;
    // none once the whole catalogue is held. Never fails towards the caller.
    QCoro::Task<int> addStoredMatchesToFirstPage(QString query, int limit,
                                                 std::function<void(int)> firstAdded = {});
    // Stops the store's search under way, if any: it answers none at once, so that a text typed
    // since is asked without waiting for it.
    void stopStoredSearch();

    // From the store: the first presentation whose barcode is exactly `code`, of any product.
    // Store failures reach the caller.
    QCoro::Task<std::optional<ProductPresentation>> getPresentationByBarcode(QString code);
    QCoro::Task<std::vector<ProductPresentation>> getPresentationsForProduct(QString productUid);

    // Never fails towards the caller: a failure is logged and what was already replaced stays.
    QCoro::Task<void> loadProducts();
    // Reads those products and their presentations again, and their alerts: afterwards the lists
    // are what a load would give for them (a product no longer stored is gone, a new one takes
    // its place in store order). Never fails towards the caller, like a load.
    QCoro::Task<void> reloadProducts(QStringList productUids);
    // Reads again the products whose records, or presentations, were written since they were
    // last read (every commit names what it wrote); the whole catalogue, as loadProducts(), when
    // a write did not name its records or named very many.
    QCoro::Task<void> reloadWritten();
    // Stores the product as given (its sync status included) and, when the list is not empty,
    // makes it the product's presentations; then reloads. Answers whether it was stored.
    QCoro::Task<bool> addProduct(Product product, std::vector<ProductPresentation> presentations);
    // Stores the product marked "pendiente" and, when given, makes `presentations` (even an
    // empty list) the product's presentations; then reloads. Answers whether it was stored.
    QCoro::Task<bool>
    updateProduct(Product product,
                  std::optional<std::vector<ProductPresentation>> presentations = std::nullopt);

    // From this many products and presentations together a whole load reads on the worker and
    // the lists are replaced when it ends; below it, at once. Tests lower it; answers the last.
    static qint64 setReadElsewhereFrom(qint64 rows)
    {
        return std::exchange(s_readElsewhereFrom, rows);
    }
    // How many products the first read on the worker takes before the whole catalogue; 0 reads
    // no first page. Tests change it; answers the last.
    static qint64 setFirstPage(qint64 products) { return std::exchange(s_firstPage, products); }
    // Reads on the worker of the whole catalogue wait until `until` finishes before they start,
    // so that a test sees the first page alone. Answers the last.
    static QFuture<void> holdWholeReadsUntil(QFuture<void> until)
    {
        return std::exchange(s_wholeHeldUntil, std::move(until));
    }

signals:
    void changed();

private:
    // The loading flag and the signals around one read of the store: of every product, or of
    // `onlyUids` alone.
    QCoro::Task<void> load(std::optional<QStringList> onlyUids);
    // The reads: each finishes `replaced` once the lists are replaced, then evaluates the alerts.
    // readSome reads at once; readAll on the worker for a large catalogue, and then it hands
    // `replaced` to finishAfterEvaluation() (answering true), which computes the alerts there
    // too and finishes it after them.
    QCoro::Task<bool> readAll(std::shared_ptr<QPromise<void>> replaced);
    QCoro::Task<void> readSome(const QStringList &productUids, QPromise<void> &replaced);
    QCoro::Task<void> finishAfterEvaluation(std::shared_ptr<QPromise<void>> replaced);
    // The reload's edits: the entries of those products become `fresh`, in place when none
    // moved, else removed and inserted in store order (then the lookups are built again).
    // Each answers whether every entry kept its place.
    bool replaceProducts(const QSet<QString> &uids, std::vector<Product> fresh);
    bool replacePresentations(const QSet<QString> &uids, std::vector<ProductPresentation> fresh);
    void forgetProductPlaces();
    void forgetPresentationPlaces();
    // The uids of the products written since they were read, and forgets the writes; none
    // when the whole catalogue must be read.
    std::optional<QStringList> takeWrittenUids();
    // Forgets the writes of these records: they were just read.
    void forgetWritten(const std::vector<Product> &products,
                       const std::vector<ProductPresentation> &presentations);
    QCoro::Task<bool> save(Product product,
                           std::optional<std::vector<ProductPresentation>> presentations,
                           const char *failureText);

    // The folding of the names on the worker, between two loads; then `done` answers them.
    QCoro::Task<void>
    lowerNames(std::shared_ptr<QPromise<std::shared_ptr<const KardexNames>>> done);
    // Whether the lowered names follow the lists, after patching those the reloads in place
    // renamed since.
    bool followLoweredNames();
    // Puts those of `found` the page does not hold into it, with their presentations; answers
    // how many.
    int addToFirstPage(std::vector<Product> found, std::vector<ProductPresentation> presentations);

    store::Database &m_db;
    StockAlertProvider &m_stockAlerts;
    // Raised by each search of the store beyond the first page: one that sees it moved on stops.
    std::shared_ptr<std::atomic<quint64>> m_storedSearchAsked =
        std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<const KardexNames> m_lowered;
    quint64 m_loweredRevision = 0;
    QFuture<std::shared_ptr<const KardexNames>> m_lowering;
    // The alerts read this catalogue while it is current; told to forget it when this goes.
    QPointer<StockAlertProvider> m_alertsHolding;
    int m_loadsRunning = 0;
    int m_wholeLoadsRunning = 0;
    // Loads replace the lists in the order they start reading: the last one's lists replaced.
    QFuture<void> m_listsReplaced = QtFuture::makeReadyFuture();
    static inline qint64 s_readElsewhereFrom = 20000;
    // A screenful of cards or two, with the inactive products among them.
    static inline qint64 s_firstPage = 200;
    static inline QFuture<void> s_wholeHeldUntil = QtFuture::makeReadyFuture();
    bool m_firstPageOnly = false;
    std::shared_ptr<QPromise<void>> m_wholeIn;
    // The first page of a first whole read on the worker; answers whether it was installed.
    QCoro::Task<bool> readFirstPage(const store::CollectionStore::WholeRead &productsPlan,
                                    const store::CollectionStore::WholeRead &presentationsPlan);
    // A whole read on the worker will evaluate, or is evaluating, every product's alerts.
    bool m_wholeEvaluationComing = false;
    quint64 m_revision = 0;
    // Every change after this revision kept every place: the reloads in place since, by revision
    // (the oldest are dropped, and this moves up with them).
    quint64 m_placesFrom = 0;
    std::vector<std::pair<quint64, QSet<QString>>> m_inPlace;
    std::shared_ptr<std::vector<Product>> m_products = std::make_shared<std::vector<Product>>();
    // Product uid to place in the list; built at the first lookup after a load.
    mutable Utf8Index m_productIndex;
    mutable bool m_productIndexBuilt = false;
    // Every stored presentation in store order, as read; a product's presentations are
    // usually stored side by side.
    PresentationTable m_presentations;
    // Each product's rows: its run in m_presentations, or (for presentations stored apart) a
    // gathered list of rows; built at the first lookup after a load, so a load does not pay for
    // it.
    struct Group
    {
        quint32 first = 0;
        quint32 count = 0;
        qint32 gathered = -1;
    };
    mutable std::vector<Group> m_groups;
    mutable Utf8Index m_groupIndex;
    mutable std::vector<std::vector<quint32>> m_gathered;
    mutable bool m_groupsBuilt = false;
    void buildGroups() const;
    // The lookups of a catalogue, made beside its lists (a whole read makes them on the worker,
    // so the first lookup on the event loop does not build them for a million records).
    struct Lookups
    {
        Utf8Index productIndex;
        std::vector<Group> groups;
        Utf8Index groupIndex;
        std::vector<std::vector<quint32>> gathered;
        Utf8Index presentationIndex;
    };
    static Utf8Index indexProducts(const std::vector<Product> &products);
    static void groupRows(const PresentationTable &table, std::size_t products,
                          std::vector<Group> &groups, Utf8Index &index,
                          std::vector<std::vector<quint32>> &gathered);
    static Utf8Index indexPresentations(const PresentationTable &table);
    static Lookups lookupsOf(const std::vector<Product> &products, const PresentationTable &table);
    void install(Lookups lookups);
    std::optional<std::size_t> groupOf(const QString &productUid) const;
    std::optional<std::size_t> groupOfRow(quint32 row) const;
    template <class Visit> void forRowsOf(std::size_t group, Visit &&visit) const
    {
        const Group &g = m_groups[group];
        if (g.gathered >= 0) {
            for (const quint32 row : m_gathered[std::size_t(g.gathered)])
                visit(row);
        } else {
            for (quint32 row = g.first; row < g.first + g.count; ++row)
                visit(row);
        }
    }
    std::size_t rowCountOf(std::size_t group) const;
    // The records built of a group's rows, kept until the places are forgotten.
    mutable std::unordered_map<std::size_t, std::vector<ProductPresentation>> m_built;
    const std::vector<ProductPresentation> &builtGroup(std::size_t group) const;
    // Presentation uid to its first row; built at the first lookup after a load.
    mutable Utf8Index m_presentationIndex;
    mutable bool m_presentationIndexBuilt = false;
    std::optional<quint32> rowByUid(const QString &uid) const;
    // Store ids of the products and presentations written since they were read.
    std::vector<qint64> m_writtenProducts;
    std::vector<qint64> m_writtenPresentations;
    bool m_writtenWhole = false;
    // Beyond this many records written a whole load reads faster than one by one.
    static constexpr std::size_t kWholeLoadAbove = 2000;
};
