#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "platform/store/local_store_error.h"
#include "platform/store/row.h"
#include "platform/store/schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The id a record carries until it is first stored; a write of it makes the store assign one.
inline constexpr qint64 kAutoIncrement = std::numeric_limits<qint64>::min();

// Readies a large array about to be filled: backed by large pages where the system allows (far
// fewer page faults than one per 4 KB), and its pages made on several cores.
void adviseLargeArray(void *data, size_t bytes);

// What a record type supplies to be stored (specialise per record):
//   static const store::CollectionSchema &schema();
//   static void serialize(const T &record, store::Row &row);
//   static T deserialize(qint64 id, const store::Row &row);
//   static qint64 getId(const T &record);
//   static void attach(T &record, qint64 id);
template <class T>
struct StoreAdapter;

class Database;

// Conditions of one query: filters joined left to right by AND (default) or OR, where clauses
// on an index, sorts, offset and limit. Values are always bound, never pasted into SQL.
class QueryBase
{
public:
    QueryBase(Database *db, const CollectionSchema *schema);

    void addIndexEqualTo(QStringView indexName, const Value &value);
    void addEqualTo(QStringView property, const Value &value);  // reals within 0.00001
    void addIsNull(QStringView property);
    void addGreaterThan(QStringView property, const Value &value, bool include);
    void addLessThan(QStringView property, const Value &value, bool include);
    void addStartsWith(QStringView property, const QString &prefix);  // case-sensitive, literal
    // The engine's GLOB pattern ('*', '?', classes in brackets), bound as a value.
    void addGlob(QStringView property, const QString &pattern);
    // The text property equals one of `values` (any number of them, one bound value).
    void addAnyOf(QStringView property, const QStringList &values);
    // On the store id: below it, or one of these.
    void addIdLessThan(qint64 id);
    void addIdAnyOf(const std::vector<qint64> &ids);
    // Ties come newest store id first (a keyset page read backwards through an index).
    void setIdDescending();
    void setNextOr();
    void beginGroup();
    void endGroup();
    void addSort(QStringView property, bool descending);
    void setOffset(qint64 offset);
    void setLimit(qint64 limit);

    std::vector<std::pair<qint64, Row>> findRows() const;
    // Hands each matching row to `visit` as it is read, so that a large result is never held
    // twice (rows and records); `visit` may move the row away.
    void forEachRow(const std::function<void(qint64, Row &)> &visit) const;
    qint64 countRows() const;
    // The sum of a number property over the matching rows (nulls count as nothing; 0 when no
    // row matches), computed by the engine without reading the rows out.
    double sumRows(QStringView property) const;
    // How many rows match, and the sums of the property's values above and below zero, in one
    // pass of the engine.
    struct SignedTotals
    {
        qint64 rows = 0;
        double positive = 0;
        double negative = 0;
    };
    SignedTotals signedTotalsOf(QStringView property) const;
    qint64 deleteRows() const;  // answers the number deleted

    struct Condition;

private:
    Database *m_db;
    const CollectionSchema *m_schema;
    std::vector<std::shared_ptr<Condition>> m_conditions;
    std::vector<std::pair<int, bool>> m_sorts;
    qint64 m_offset = 0;
    qint64 m_limit = -1;
    bool m_nextOr = false;
    bool m_idDescending = false;
    friend class Database;
};

template <class T>
class Query
{
public:
    explicit Query(QueryBase base) : m_base(std::move(base)) {}

    Query &indexEqualTo(QStringView index, Value v) { m_base.addIndexEqualTo(index, v); return *this; }
    Query &equalTo(QStringView p, Value v) { m_base.addEqualTo(p, v); return *this; }
    Query &isNull(QStringView p) { m_base.addIsNull(p); return *this; }
    Query &greaterThan(QStringView p, Value v, bool include = false) { m_base.addGreaterThan(p, v, include); return *this; }
    Query &lessThan(QStringView p, Value v, bool include = false) { m_base.addLessThan(p, v, include); return *this; }
    Query &startsWith(QStringView p, const QString &prefix) { m_base.addStartsWith(p, prefix); return *this; }
    Query &glob(QStringView p, const QString &pattern) { m_base.addGlob(p, pattern); return *this; }
    Query &anyOf(QStringView p, const QStringList &values) { m_base.addAnyOf(p, values); return *this; }
    Query &idLessThan(qint64 id) { m_base.addIdLessThan(id); return *this; }
    Query &idAnyOf(const std::vector<qint64> &ids) { m_base.addIdAnyOf(ids); return *this; }
    Query &idDescending() { m_base.setIdDescending(); return *this; }
    Query &or_() { m_base.setNextOr(); return *this; }
    // A parenthesised sub-condition: q.group([](Query &g) { g.equalTo(..).or_().isNull(..); })
    Query &group(const std::function<void(Query &)> &body)
    {
        m_base.beginGroup();
        body(*this);
        m_base.endGroup();
        return *this;
    }
    Query &sortBy(QStringView p) { m_base.addSort(p, false); return *this; }
    Query &sortByDesc(QStringView p) { m_base.addSort(p, true); return *this; }
    Query &offset(qint64 n) { m_base.setOffset(n); return *this; }
    Query &limit(qint64 n) { m_base.setLimit(n); return *this; }

    std::vector<T> findAll() const
    {
        std::vector<T> out;
        m_base.forEachRow([&out](qint64 id, Row &row) {
            out.push_back(StoreAdapter<T>::deserialize(id, row));
        });
        return out;
    }
    std::optional<T> findFirst() const
    {
        QueryBase one = m_base;
        one.setLimit(1);
        std::optional<T> first;
        one.forEachRow([&first](qint64 id, Row &row) { first = StoreAdapter<T>::deserialize(id, row); });
        return first;
    }
    qint64 count() const { return m_base.countRows(); }
    double sum(QStringView p) const { return m_base.sumRows(p); }
    QueryBase::SignedTotals signedTotals(QStringView p) const { return m_base.signedTotalsOf(p); }
    qint64 deleteAll() const { return m_base.deleteRows(); }

private:
    QueryBase m_base;
};

// Untyped access to one collection's table.
class CollectionStore
{
public:
    CollectionStore(Database *db, const CollectionSchema *schema) : m_db(db), m_schema(schema) {}

    const CollectionSchema &schema() const { return *m_schema; }
    Database *database() const { return m_db; }
    // Writes the row under `id` (kAutoIncrement: the next id) and answers the id used. A unique
    // index with replace deletes the record that held the same value under another id; one
    // without replace fails with LocalStoreError.
    qint64 put(qint64 id, const Row &row);
    std::optional<Row> get(qint64 id) const;
    bool remove(qint64 id);
    qint64 deleteAllByIndex(QStringView indexName, const std::vector<Value> &values);
    std::optional<std::pair<qint64, Row>> getByIndex(QStringView indexName, const Value &value) const;
    qint64 count() const;
    qint64 clear();
    QueryBase query() const { return QueryBase(m_db, m_schema); }
    // A whole read split by id into stretches, each with the rows it held when planned.
    struct Stretch
    {
        qint64 from = 0;
        qint64 to = 0;  // inclusive; the last stretch is open above
        qint64 rows = 0; // -1: not counted (the ids have gaps)
    };
    // Everything a whole read needs, so that it can run away from the connection that planned it.
    struct WholeRead
    {
        std::vector<Stretch> stretches;
        QByteArray select;
        QString path;
        const CollectionSchema *schema = nullptr;
        // A write is open on the planning connection, which alone sees it: the read runs there,
        // in one stretch.
        bool onlyHere = false;
        qint64 total = 0;
        qint64 rows() const; // every stretch together, when planned
    };
    // Up to `parts` stretches (`parts` 0: as many as pay on this machine for this collection).
    WholeRead planWholeRead(int parts) const;
    // Reads the stretches side by side, each on a read-only connection and thread of its own but
    // the first, which `here` reads when given (it must be the planning store). Without `here`
    // nothing but the file is used, from any thread; an onlyHere plan needs it. `visit(part, id,
    // row)` runs on the part's thread in id order. The rows read may differ from the plan's when
    // another connection wrote in between.
    static void readStretches(const WholeRead &plan, const CollectionStore *here,
                              const std::function<void(int, qint64, Row &)> &visit);

private:
    bool updateInPlace(qint64 id, const Row &row);

    Database *m_db;
    const CollectionSchema *m_schema;
};

template <class T>
class Collection
{
public:
    Collection(Database *db, const CollectionSchema *schema) : m_store(db, schema) {}

    // Stores the record; a record with the marker id gets the assigned id attached.
    // Outside a write transaction the write is its own transaction.
    qint64 put(T &record);
    void putAll(std::vector<T> &records);
    std::optional<T> get(qint64 id) const
    {
        auto row = m_store.get(id);
        if (!row)
            return std::nullopt;
        return StoreAdapter<T>::deserialize(id, *row);
    }
    std::optional<T> getByIndex(QStringView index, const Value &value) const
    {
        auto hit = m_store.getByIndex(index, value);
        if (!hit)
            return std::nullopt;
        return StoreAdapter<T>::deserialize(hit->first, hit->second);
    }
    bool remove(qint64 id);
    qint64 deleteAllByIndex(QStringView index, const std::vector<Value> &values);
    qint64 count() const { return m_store.count(); }
    qint64 clear();
    Query<T> query() const { return Query<T>(m_store.query()); }
    // What query().findAll() answers, read side by side on several cores (`parts` 0: as many
    // as pay for this collection). Each part fills its own slice of the answer, so the records
    // are never held twice.
    std::vector<T> getAllInParts(int parts = 0) const { return readPlanned(planWholeRead(parts)); }
    // The same in two steps: planned here, then read here or, unless the plan is onlyHere (a
    // write open here, which no other connection sees), by readElsewhere() on any thread without
    // this connection.
    CollectionStore::WholeRead planWholeRead(int parts = 0) const
    {
        return m_store.planWholeRead(parts);
    }
    std::vector<T> readPlanned(const CollectionStore::WholeRead &plan) const
    {
        return readWhole(plan, &m_store);
    }
    static std::vector<T> readElsewhere(const CollectionStore::WholeRead &plan)
    {
        return readWhole(plan, nullptr);
    }
    // The planned records one by one, as `visit(part, T &&record)` on the part's thread (in id
    // order within a part), for a reader that keeps them in a form of its own; `here` as for
    // readStretches.
    template <class Visit>
    static void visitPlanned(const CollectionStore::WholeRead &whole, const CollectionStore *here,
                             Visit &&visit)
    {
        CollectionStore::readStretches(whole, here, [&](int part, qint64 id, Row &row) {
            visit(part, StoreAdapter<T>::deserialize(id, row));
        });
    }
    CollectionStore &raw() { return m_store; }

private:
    static std::vector<T> readWhole(const CollectionStore::WholeRead &whole,
                                    const CollectionStore *here)
    {
        const std::vector<CollectionStore::Stretch> &plan = whole.stretches;
        if (std::any_of(plan.begin(), plan.end(),
                        [](const CollectionStore::Stretch &s) { return s.rows < 0; }))
            return readUncounted(whole, here);
        std::vector<size_t> start(plan.size() + 1, 0);
        for (size_t i = 0; i < plan.size(); ++i)
            start[i + 1] = start[i] + size_t(plan[i].rows);
        std::vector<T> out;
        out.reserve(start.back());
        adviseLargeArray(out.data(), start.back() * sizeof(T));
        out.resize(start.back());
        // Each part's count on a cache line of its own: the parts write them side by side.
        struct alignas(64) Part
        {
            size_t filled = 0;
            std::vector<T> beyond;
        };
        std::vector<Part> progress(plan.size());
        CollectionStore::readStretches(whole, here, [&](int part, qint64 id, Row &row) {
            Part &p = progress[size_t(part)];
            if (p.filled < size_t(plan[size_t(part)].rows))
                out[start[size_t(part)] + p.filled++] = StoreAdapter<T>::deserialize(id, row);
            else
                p.beyond.push_back(StoreAdapter<T>::deserialize(id, row));
        });
        bool asPlanned = true;
        for (size_t i = 0; i < plan.size(); ++i)
            asPlanned = asPlanned && progress[i].filled == size_t(plan[i].rows) &&
                        progress[i].beyond.empty();
        if (asPlanned)
            return out;
        // Written in between: the parts are joined as read.
        std::vector<T> joined;
        for (size_t i = 0; i < plan.size(); ++i) {
            const auto first = out.begin() + std::ptrdiff_t(start[i]);
            std::move(first, first + std::ptrdiff_t(progress[i].filled), std::back_inserter(joined));
            std::move(progress[i].beyond.begin(), progress[i].beyond.end(),
                      std::back_inserter(joined));
        }
        return joined;
    }

    // Stretches of unknown size: each part reads into a list of its own, and the lists are joined,
    // each freed once moved, so the records are held at most once and one part more.
    static std::vector<T> readUncounted(const CollectionStore::WholeRead &whole,
                                        const CollectionStore *here)
    {
        struct alignas(64) Part
        {
            std::vector<T> records;
        };
        std::vector<Part> parts(whole.stretches.size());
        const size_t share = size_t(std::max<qint64>(whole.rows(), 0)) / parts.size();
        for (Part &part : parts)
            part.records.reserve(share + share / 4);
        CollectionStore::readStretches(whole, here, [&](int part, qint64 id, Row &row) {
            parts[size_t(part)].records.push_back(StoreAdapter<T>::deserialize(id, row));
        });
        size_t total = 0;
        for (const Part &part : parts)
            total += part.records.size();
        std::vector<T> out;
        out.reserve(total);
        adviseLargeArray(out.data(), total * sizeof(T));
        for (Part &part : parts) {
            std::move(part.records.begin(), part.records.end(), std::back_inserter(out));
            part.records = {};
        }
        return out;
    }

    CollectionStore m_store;
};

// What one commit changed in one collection: the store ids it put or removed, each once, in
// ascending order; `whole` when a bulk delete or a clear removed rows it did not list.
struct CollectionChange
{
    QString collection;
    std::vector<qint64> ids;
    bool whole = false;
};

// Adds what one commit changed to what several commits changed: one entry per collection, its
// ids still each once and ascending.
void gatherChange(std::vector<CollectionChange> &gathered, const CollectionChange &change);

// One company's database: one SQLite file, one table per collection. Not thread-safe: all
// use is on the UI thread.
class Database final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Database)

public:
    // Opens (creating when missing) "<folder>/<name>.sqlite" with the given collections. A file
    // that is not a database, or whose stored schema ids do not match, fails with LocalStoreError
    // and is left untouched. A column that an older file lacks is added and reads as null.
    static std::unique_ptr<Database> open(const QString &folder, const QString &name,
                                          const std::vector<const CollectionSchema *> &schemas);
    ~Database() override;

    // A log that outgrew its size is copied into the file once no commit came for this long
    // (tests change it); answers the last.
    static qint64 setCheckpointQuietMs(qint64 ms);

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    const std::vector<const CollectionSchema *> &schemas() const { return m_schemas; }

    template <class T>
    Collection<T> collection()
    {
        return Collection<T>(this, &StoreAdapter<T>::schema());
    }
    CollectionStore collection(const QString &name);

    // BEGIN IMMEDIATE ... COMMIT around a synchronous body. Any exception rolls everything back
    // and is rethrown. Nested calls join the outer transaction. Watchers fire after commit only.
    template <class F>
    decltype(auto) writeTxn(F &&body)
    {
        beginWrite();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                body();
                commitWrite();
            } else {
                decltype(auto) result = body();
                commitWrite();
                return result;
            }
        } catch (...) {
            rollbackWrite();
            throw;
        }
    }
    bool inWriteTxn() const { return m_writeDepth > 0; }
    // Every commit reaches the disk before it returns, so that what was acknowledged survives a
    // power cut. A bulk write of records that can be fetched again (a pull, in many batches) may
    // turn that off on its own connection: a power cut then loses the latest of its commits, never
    // the file's consistency nor another connection's acknowledged commits, until syncCommits()
    // makes them all reach the disk; call it before anything relies on them being kept.
    void setCommitsWaitForDisk(bool wait);
    void syncCommits();
    // Raises what a commit raises, for commits made to this file through another connection
    // (a worker's), so that the state objects bound to this one learn what they wrote.
    void announce(const std::vector<CollectionChange> &changes);

    // Internal: used by the collection and query classes.
    sqlite3 *handle() const { return m_db; }
    // A record put or removed; without an id, rows the caller did not list.
    void markChanged(const QString &collection, qint64 id);
    void markChanged(const QString &collection);
    void beginWrite();
    void commitWrite();
    void rollbackWrite();

Q_SIGNALS:
    // After a commit that changed the collection; never after a rollback.
    void collectionChanged(const QString &collection);
    // The same commit, with what it touched: state objects update those records only.
    void recordsChanged(const store::CollectionChange &change);

private:
    friend class CollectionStore;
    friend class QueryBase;
    struct Internals;
    struct Table;

    Database();
    // The table of an open collection; LocalStoreError when it was not opened here.
    Table &table(const CollectionSchema *schema);
    // A prepared statement kept for the life of the connection.
    sqlite3_stmt *cachedStatement(const QByteArray &sql);

    sqlite3 *m_db = nullptr;
    QString m_name;
    QString m_path;
    std::vector<const CollectionSchema *> m_schemas;
    int m_writeDepth = 0;
    // Set when a nested body failed: the outer transaction may only roll back.
    bool m_aborted = false;
    std::vector<CollectionChange> m_changed;
    std::unique_ptr<Internals> m_internals;
};

template <class T>
qint64 Collection<T>::put(T &record)
{
    Row row(m_store.schema());
    StoreAdapter<T>::serialize(record, row);
    const qint64 id = m_store.put(StoreAdapter<T>::getId(record), row);
    StoreAdapter<T>::attach(record, id);
    return id;
}

template <class T>
void Collection<T>::putAll(std::vector<T> &records)
{
    m_store.database()->writeTxn([&] {
        for (auto &record : records)
            put(record);
    });
}

template <class T>
bool Collection<T>::remove(qint64 id)
{
    return m_store.remove(id);
}

template <class T>
qint64 Collection<T>::deleteAllByIndex(QStringView index, const std::vector<Value> &values)
{
    return m_store.deleteAllByIndex(index, values);
}

template <class T>
qint64 Collection<T>::clear()
{
    return m_store.clear();
}

} // namespace store
