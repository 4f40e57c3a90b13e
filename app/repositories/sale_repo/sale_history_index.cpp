/*
 * Builds and queries an in-memory table of sales, held in blocks of 1024 fixed-size rows whose
 * texts sit in one byte buffer per block. A row is named by its position (block number times 1024
 * plus slot), and the date, total and uid orders are lists of those positions. read and of fill a
 * fresh index through Builder, sort the orders and then freeze them; patched starts from a shallow
 * copy and clones just the blocks, texts or orders it writes. Rows leave an index by being dropped
 * from the orders, while their bytes stay in the block. filter walks one order, testing rows in
 * parallel stretches, and adds up net money as it goes.
 */
#include "app/repositories/sale_repo/sale_history_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include "app/models/sale.h"
#include "app/models/sale_return.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/sale_repo/sale_lots.h"
#include "app/repositories/sale_repository.h"
#include "app/utils/normalizar.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// Joins the searchable texts of a sale; no one types it, so a match never spans two texts.
constexpr char kSeparator = '\x1f';

// Raised inside a row visitor to leave the read early.
struct Stopped
{};

// The seed is fixed so that a uid hashes alike when its row is entered and when it is looked up.
// Two uids may share a hash, so positionOf still compares the text.
std::size_t uidHash(const QString &uid)
{
    return qHash(uid, 0);
}

// One total that is not a number would turn every sum it enters into NaN, so it counts as zero.
double summable(const double total)
{
    return std::isnan(total) ? 0 : total;
}

// The return movements grouped by the sale they gave back units of.
void addReturns(SaleReturnsBySale &into, const std::vector<StockMovement> &movements)
{
    for (const StockMovement &movement : movements) {
        // Written as !(quantity > 0) so that a NaN quantity is skipped too, along with zero and
        // negative ones.
        if (movement.type != MovementType::adjustment || !(movement.quantity > 0) ||
            !movement.reason.startsWith(StockMovement::kSaleReturnReasonPrefix))
            continue;
        // The subscript creates the sale's entry on its first movement, so a sale without returns
        // has no entry here.
        into[movement.referenceId].add(movement.productId, movement.quantity);
    }
}

// The units a ticket counts: promotion gifts come free and are not counted.
float unitsOf(const Sale &sale)
{
    // Summed in double and narrowed once at the end, so rounding to float does not build up line
    // by line.
    double units = 0;
    for (const CartItem &line : sale.items) {
        // A single infinite or NaN quantity would spoil the whole count, so such a line adds
        // nothing.
        if (!line.isPromoGift && std::isfinite(line.quantity))
            units += line.quantity;
    }
    return float(units);
}

} // namespace

// The cancelled test comes first: a total of 100 with 30 returned nets 70, but 0 once the sale is
// cancelled, whatever its row holds as returned.
double SaleHistoryIndex::Row::net() const
{
    return TransactionStatus(status) == TransactionStatus::cancelled ? 0
                                                                     : summable(total) - returned;
}

QString salesSortLabel(const SalesSortOption option)
{
    // There is no default case, so a compiler that checks enum switches can point out an option
    // added without a label. The empty string below is for a value outside the enum.
    switch (option) {
    case SalesSortOption::dateDesc:
        return u"Fecha más reciente"_s;
    case SalesSortOption::dateAsc:
        return u"Fecha más antigua"_s;
    case SalesSortOption::totalDesc:
        return u"Monto mayor"_s;
    case SalesSortOption::totalAsc:
        return u"Monto menor"_s;
    }
    return QString();
}

// Appends rows to an index it owns, copying a shared block or text table only when it first
// writes to it.
class SaleHistoryIndex::Builder final
{
public:
    // Keeps a reference, so the index must outlive the builder.
    explicit Builder(SaleHistoryIndex &index) : m_index(index) {}

    // `returned`: what came back of the sale, none when nothing did.
    quint32 add(const Sale &sale, const ProductQuantities *returned)
    {
        // The block is fixed before the row is made, because rowOf writes the texts into it and
        // the row's offset only has meaning inside that same block.
        Block &block = tail();
        block.rows.push_back(rowOf(sale, block));
        setReturns(block.rows.back(), sale, returned);
        // Works because every block but the last is full: the third row of block 2 gets 2 * 1024 +
        // 2 = 2050, and row() divides it back.
        return quint32(m_index.m_blocks.size() - 1) * kBlockRows + quint32(block.rows.size() - 1);
    }

    // Writes the sale over the row at `position`; its old texts stay behind, unused. Without
    // `returned` the row keeps what came back of it.
    void replace(const quint32 position, const Sale &sale, const ProductQuantities *returned)
    {
        Block &block = owned(position / kBlockRows);
        Row &row = block.rows[position % kBlockRows];
        // Copied by value, since the next statement overwrites the row that holds the returns to
        // keep.
        const Row before = row;
        row = rowOf(sale, block);
        if (returned) {
            setReturns(row, sale, returned);
        } else {
            row.returned = before.returned;
            row.returns = before.returns;
        }
    }

    // The row at `position` (just added) takes what came back of its sale from `before`.
    void keepReturns(const quint32 position, const Row &before)
    {
        Row &row = owned(position / kBlockRows).rows[position % kBlockRows];
        row.returned = before.returned;
        row.returns = before.returns;
    }

    // The refund of each returned product as the return dialog works it out, and whether every
    // unit sold came back.
    static void setReturns(Row &row, const Sale &sale, const ProductQuantities *returned)
    {
        // Cleared first, so a sale whose returns are now empty loses the amount and state it had.
        row.returned = 0;
        row.returns = quint8(SaleReturnState::none);
        if (!returned || returned->isEmpty())
            return;
        const ProductAmounts quantities(returned->begin(), returned->end());
        for (const auto &[product, amount] : saleReturnAmounts(sale, quantities))
            row.returned += amount;
        // Every product sold must have come back: with 2 of one and 1 of another sold, returning
        // just the first 2 is partial. The 1e-9 slack absorbs rounding, as ten returns of 0.1 add
        // up in double to slightly less than 1.
        bool whole = true;
        for (const auto &[product, sold] : SaleLots::buildSoldQuantitiesMap(sale))
            whole = whole && returned->value(product) >= sold - 1e-9;
        row.returns = quint8(whole ? SaleReturnState::whole : SaleReturnState::partial);
    }

private:
    Row rowOf(const Sale &sale, Block &block)
    {
        // Folded as the query is: "azucar" finds "Azúcar".
        QString search = normalizar(sale.folio) + QLatin1Char(kSeparator) + normalizar(sale.uid);
        // Each line adds its separator even when it has no name, so neighbouring names never run
        // together into a false match.
        for (const CartItem &line : sale.items) {
            search += QLatin1Char(kSeparator);
            if (line.productName)
                search += normalizar(*line.productName);
        }
        // Converted before measuring because the sizes and offsets count UTF-8 bytes, not
        // characters: "Ñ1" is 2 characters but 3 bytes.
        const QByteArray uid = sale.uid.toUtf8();
        const QByteArray folio = sale.folio.toUtf8();
        const QByteArray searchText = search.toUtf8();

        Row row;
        row.id = sale.id;
        row.date = sale.date.microsecondsSinceEpoch();
        row.total = sale.total;
        // Must be taken before the append below, while the buffer's size is still where this row's
        // uid will start. With 100 bytes stored, a 36-byte uid and a 5-byte folio, the uid starts
        // at 100, the folio at 136 and the search text at 141.
        row.text = quint32(block.texts.size());
        row.uidSize = quint32(uid.size());
        row.folioSize = quint32(folio.size());
        row.searchSize = quint32(searchText.size());
        // A sale without a customer interns the empty text, which is id 0; filter relies on that
        // to skip it in customer searches.
        row.customer = intern(sale.customerId.value_or(QString()));
        row.branch = intern(sale.branchId);
        row.cashRegister = intern(sale.registerId);
        row.label = intern(sale.paymentLabel);
        row.units = unitsOf(sale);
        row.status = quint8(sale.status);
        row.method = quint8(sale.paymentMethod);
        row.credit = sale.creditDetails.has_value();
        // This order is what uid(), folio() and searchText() assume when they add up the sizes;
        // change it only together with them.
        block.texts.append(uid).append(folio).append(searchText);
        return row;
    }

    // The block at `at`, as this index's own: a block shared with the index this one was made
    // from is written as a copy.
    Block &owned(const std::size_t at)
    {
        // A reference to the slot, so that assigning the copy below swaps the block in this index
        // alone; the other index keeps pointing at the old one.
        std::shared_ptr<const Block> &slot = m_index.m_blocks[at];
        // A block already cloned or created by this builder is written directly, so many changes
        // to one block cost a single copy.
        for (Block *mine : m_owned) {
            if (slot.get() == mine)
                return *mine;
        }
        auto copy = std::make_shared<Block>(*slot);
        slot = copy;
        m_owned.push_back(copy.get());
        return *copy;
    }

    // The block that takes the next row. It opens a new one only when the last is full, which
    // keeps positions computable by plain division.
    Block &tail()
    {
        if (m_tail && m_tail->rows.size() < kBlockRows)
            return *m_tail;
        // First add on an index that came with blocks: its last one still has room, so it is
        // continued, through owned() because it may be shared.
        if (!m_tail && !m_index.m_blocks.empty() &&
            m_index.m_blocks.back()->rows.size() < kBlockRows) {
            m_tail = &owned(m_index.m_blocks.size() - 1);
            return *m_tail;
        }
        // Reached when there is no block yet or the last one is full. It is recorded as owned, so
        // a later replace in it makes no copy.
        auto block = std::make_shared<Block>();
        block->rows.reserve(kBlockRows);
        m_index.m_blocks.push_back(block);
        m_owned.push_back(block.get());
        m_tail = block.get();
        return *m_tail;
    }

    // Gives equal texts one id, so rows hold a number and filter compares numbers. Ids are never
    // taken back: a patch adds to the table, so ids in shared rows stay right.
    quint32 intern(const QString &text)
    {
        if (const auto known = m_index.m_texts->ids.constFind(text);
            known != m_index.m_texts->ids.cend())
            return *known;
        // The table is cloned at the first unknown text only; a patch whose texts are all known
        // goes on sharing it.
        if (!m_texts) {
            m_texts = std::make_shared<Texts>(*m_index.m_texts);
            m_index.m_texts = m_texts;
        }
        // The size before the push is the index the text will land on, which keeps list[id] and
        // ids in step.
        const auto id = quint32(m_texts->list.size());
        m_texts->list.push_back(text);
        m_texts->ids.insert(text, id);
        return id;
    }

    SaleHistoryIndex &m_index;
    // Null until the first add; from then on the last block of the index.
    Block *m_tail = nullptr;
    // Blocks this builder may write. The plain pointers stay valid because the index's own slots
    // hold the blocks.
    std::vector<Block *> m_owned;
    // Null while the text table is still the shared one.
    std::shared_ptr<Texts> m_texts;
};

// Fills rows and unsorted orders in one pass over the stored sales, then sorts once, which is
// cheaper than keeping the orders sorted at each row.
std::shared_ptr<const SaleHistoryIndex> SaleHistoryIndex::read(store::Database &db,
                                                               const std::atomic<bool> *stop)
{
    // Uses new because the constructor is private and make_shared could not reach it.
    std::shared_ptr<SaleHistoryIndex> index(new SaleHistoryIndex);
    Orders &orders = index->ordersToWrite();
    Builder builder(*index);
    // The returns first: few beside the sales, and read through their own indexes.
    SaleReturnsBySale returns;
    addReturns(returns, LocalSaleRepository::saleReturnMovements(db));
    int seen = 0;
    try {
        sales(db).raw().query().forEachRow([&](const qint64 id, store::Row &row) {
            // The flag is looked at on rows 256, 512 and so on, to keep the check cheap; the
            // exception is how the visitor gets out of the row loop.
            if (stop && (++seen % 256) == 0 && stop->load())
                throw Stopped{};
            const Sale sale = store::StoreAdapter<Sale>::deserialize(id, row);
            const auto returned = returns.constFind(sale.uid);
            const quint32 position =
                builder.add(sale, returned == returns.cend() ? nullptr : &*returned);
            orders.byDate.push_back(position);
            orders.byUid.emplace_back(uidHash(sale.uid), position);
        });
    } catch (const Stopped &) {
        // The half-filled index is dropped, so a caller never sees a partial history.
        return nullptr;
    }
    index->m_complete = true;
    // Sorting comes after all rows are in, because the comparisons read the rows through their
    // positions.
    index->sortOrders(orders);
    // Ends the writing stage: m_orders still holds the lists, and any later ordersToWrite call
    // would work on a copy.
    index->m_ownOrders.reset();
    return index;
}

// Does for sales in memory what read does for the store. Sales are added as given, without merging
// by uid, so each uid should come once.
std::shared_ptr<const SaleHistoryIndex> SaleHistoryIndex::of(const std::vector<Sale> &sales,
                                                             const bool complete,
                                                             const SaleReturnsBySale &returns)
{
    std::shared_ptr<SaleHistoryIndex> index(new SaleHistoryIndex);
    Orders &orders = index->ordersToWrite();
    Builder builder(*index);
    for (const Sale &sale : sales) {
        const auto returned = returns.constFind(sale.uid);
        const quint32 position =
            builder.add(sale, returned == returns.cend() ? nullptr : &*returned);
        orders.byDate.push_back(position);
        orders.byUid.emplace_back(uidHash(sale.uid), position);
    }
    index->m_complete = complete;
    index->sortOrders(orders);
    index->m_ownOrders.reset();
    return index;
}

namespace {

// Newest first; among sales of one instant the later stored first.
bool newerRow(const SaleHistoryIndex::Row &x, const SaleHistoryIndex::Row &y)
{
    return x.date != y.date ? x.date > y.date : x.id > y.id;
}

// Whether a row put again in `sale`'s place keeps its place in every order.
bool keepsPlace(const SaleHistoryIndex::Row &row, const Sale &sale)
{
    // NaN never equals itself, so two totals that are not numbers are matched explicitly;
    // otherwise such a sale would always count as moved.
    const bool sameTotal =
        row.total == sale.total || (std::isnan(row.total) && std::isnan(sale.total));
    return row.id == sale.id && row.date == sale.date.microsecondsSinceEpoch() && sameTotal;
}

// Largest first; a total that is not a number last; then as by date. A whole order, so a row
// put in later takes the place a whole sorting gives it.
bool largerRow(const SaleHistoryIndex::Row &x, const SaleHistoryIndex::Row &y)
{
    // NaN is set apart before comparing because it breaks the strict ordering std::sort needs.
    // Totals 20, NaN and 50 come out as 50, 20, NaN.
    const bool xNan = std::isnan(x.total);
    const bool yNan = std::isnan(y.total);
    if (xNan != yNan)
        return yNan;
    if (!xNan && x.total != y.total)
        return x.total > y.total;
    return newerRow(x, y);
}

} // namespace

void SaleHistoryIndex::sortOrders(Orders &orders) const
{
    std::sort(orders.byDate.begin(), orders.byDate.end(),
              [this](const quint32 a, const quint32 b) { return newerRow(row(a), row(b)); });
    // Copied to get the same set of positions; its order does not matter, since largerRow settles
    // ties by itself.
    orders.byTotal = orders.byDate;
    std::sort(orders.byTotal.begin(), orders.byTotal.end(),
              [this](const quint32 a, const quint32 b) { return largerRow(row(a), row(b)); });
    // Pairs sort by hash and then position, the order positionOf searches in.
    std::sort(orders.byUid.begin(), orders.byUid.end());
}

// Copy on first write: later calls return the same private lists. m_orders is pointed at them too,
// so lookups such as positionOf see each change at once.
SaleHistoryIndex::Orders &SaleHistoryIndex::ordersToWrite()
{
    if (!m_ownOrders) {
        m_ownOrders = std::make_shared<Orders>(*m_orders);
        m_orders = m_ownOrders;
    }
    return *m_ownOrders;
}

SaleReturnsBySale SaleHistoryIndex::returnsOf(store::Database &db, const QStringList &saleUids)
{
    SaleReturnsBySale returns;
    auto movements = stockMovements(db);
    for (const QString &uid : saleUids) {
        auto query = movements.query();
        addReturns(returns, StockMovementQueryWhere::referenceIdEqualTo(query, uid).findAll());
        // Gives a sale without returns an empty entry. The difference matters to patched: an empty
        // entry clears the row's returns, while a missing one keeps them.
        returns.insert(uid, returns.value(uid));
    }
    return returns;
}

std::vector<qint64> SaleHistoryIndex::salesOfMovements(store::Database &db,
                                                       const std::vector<qint64> &movementIds) const
{
    std::vector<qint64> ids;
    bool gone = false;
    auto movements = stockMovements(db);
    SaleReturnsBySale touched;
    for (const qint64 id : movementIds) {
        const std::optional<StockMovement> movement = movements.get(id);
        // A deleted movement can no longer tell which sale it belonged to, so it only raises the
        // flag handled below.
        if (!movement)
            gone = true;
        else
            addReturns(touched, {*movement});
    }
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        if (const std::optional<quint32> position = positionOf(it.key()))
            ids.push_back(row(*position).id);
    }
    // Any sale with returns could be the one that lost a movement, so all of them are reported.
    if (gone) {
        for (const quint32 position : m_orders->byDate) {
            if (row(position).returns != quint8(SaleReturnState::none))
                ids.push_back(row(position).id);
        }
    }
    // A sale can be found both ways, so duplicates are removed; the ascending result also suits
    // uidsOfIds, which needs sorted ids.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::shared_ptr<const SaleHistoryIndex>
SaleHistoryIndex::patched(const std::vector<Sale> &sales, const QStringList &removed,
                          const SaleReturnsBySale &returns) const
{
    // Copies pointers, not rows: blocks, texts and orders are shared until something below writes
    // to them.
    std::shared_ptr<SaleHistoryIndex> index(new SaleHistoryIndex(*this));
    index->m_ownOrders.reset();
    // A uid given twice is put once, as its last copy says.
    std::vector<const Sale *> latest;
    // Walking backwards meets the last copy of each uid first, and inserting at the front restores
    // the given order: A1, B, A2 leaves B, A2.
    QSet<QString> seen;
    for (auto it = sales.rbegin(); it != sales.rend(); ++it) {
        if (!seen.contains(it->uid)) {
            seen.insert(it->uid);
            latest.insert(latest.begin(), &*it);
        }
    }
    Builder builder(*index);
    // The same record at the same date and total (a cancellation) keeps its place in every
    // order: it is written over its row and the orders stay shared.
    std::vector<const Sale *> moved;
    // What came back of a sale: from `returns` when it names the sale, else as its row held it.
    std::vector<std::pair<const Sale *, Row>> keptReturns;
    // Null means the sale is not named in `returns`, which is different from named with nothing.
    const auto returnedOf = [&returns](const Sale &sale) -> const ProductQuantities * {
        const auto found = returns.constFind(sale.uid);
        return found == returns.cend() ? nullptr : &*found;
    };
    for (const Sale *sale : latest) {
        const std::optional<quint32> position = positionOf(sale->uid);
        // Positions found in this index hold for the new one as well, since its blocks start out
        // the same.
        if (position && keepsPlace(row(*position), *sale)) {
            builder.replace(*position, *sale, returnedOf(*sale));
        } else {
            moved.push_back(sale);
            // The old row is kept by value because the sale gets a new row at another position,
            // which would otherwise start with no returns.
            if (position && !returnedOf(*sale))
                keptReturns.emplace_back(sale, row(*position));
        }
    }
    // A moved sale first loses its old row and is then appended as a new one. Uids that have no
    // row, such as those of new sales, are skipped by the lookup.
    QStringList gone = removed;
    for (const Sale *sale : moved)
        gone.append(sale->uid);
    std::vector<quint32> dropped;
    for (const QString &uid : std::as_const(gone)) {
        if (const std::optional<quint32> position = index->positionOf(uid)) {
            dropped.push_back(*position);
            const std::size_t hash = uidHash(uid);
            // Taken out at once, so a uid that appears twice in the list is not found the second
            // time.
            std::erase(index->ordersToWrite().byUid, std::make_pair(hash, *position));
        }
    }
    if (!dropped.empty()) {
        // Sorted for the binary search. erase_if keeps the remaining positions in sequence, so
        // both orders stay sorted without sorting again.
        std::sort(dropped.begin(), dropped.end());
        const auto isDropped = [&dropped](const quint32 position) {
            return std::binary_search(dropped.begin(), dropped.end(), position);
        };
        Orders &orders = index->ordersToWrite();
        std::erase_if(orders.byDate, isDropped);
        std::erase_if(orders.byTotal, isDropped);
    }

    for (const Sale *put : moved) {
        const Sale &sale = *put;
        const quint32 position = builder.add(sale, returnedOf(sale));
        // Matched by the sale's address: both lists point at the same elements of `sales`.
        for (const auto &[kept, before] : keptReturns) {
            if (kept == put)
                builder.keepReturns(position, before);
        }
        const Row &added = index->row(position);
        Orders &orders = index->ordersToWrite();
        // Finds the place by comparing rows with the added one; the value passed is ignored by the
        // lambda. This needs the same comparison sortOrders used, or the search would land wrong.
        const auto byDate = std::lower_bound(
            orders.byDate.begin(), orders.byDate.end(), position,
            [&index, &added](const quint32 at, quint32) { return newerRow(index->row(at), added); });
        orders.byDate.insert(byDate, position);
        const auto byTotal = std::lower_bound(
            orders.byTotal.begin(), orders.byTotal.end(), position,
            [&index, &added](const quint32 at, quint32) { return largerRow(index->row(at), added); });
        orders.byTotal.insert(byTotal, position);
        const auto entry = std::make_pair(uidHash(sale.uid), position);
        orders.byUid.insert(std::lower_bound(orders.byUid.begin(), orders.byUid.end(), entry),
                            entry);
    }
    // From here the new index is frozen like one from read.
    index->m_ownOrders.reset();
    return index;
}

// The position must come from this index, as no range is checked here. Position 2050 is block 2,
// slot 2.
const SaleHistoryIndex::Row &SaleHistoryIndex::row(const quint32 position) const
{
    return m_blocks[position / kBlockRows]->rows[position % kBlockRows];
}

QString SaleHistoryIndex::uid(const quint32 position) const
{
    const Row &r = row(position);
    const Block &block = *m_blocks[position / kBlockRows];
    return QString::fromUtf8(block.texts.constData() + r.text, r.uidSize);
}

QString SaleHistoryIndex::folio(const quint32 position) const
{
    const Row &r = row(position);
    const Block &block = *m_blocks[position / kBlockRows];
    return QString::fromUtf8(block.texts.constData() + r.text + r.uidSize, r.folioSize);
}

// Finds listed rows only: a dropped row has left byUid even though its block still holds it.
std::optional<quint32> SaleHistoryIndex::positionOf(const QString &uid) const
{
    const std::size_t hash = uidHash(uid);
    const auto &byUid = m_orders->byUid;
    // Position 0 makes this the smallest pair with the hash, so the search lands on the first
    // candidate.
    auto it = std::lower_bound(byUid.begin(), byUid.end(), std::make_pair(hash, quint32(0)));
    for (; it != byUid.end() && it->first == hash; ++it) {
        // Tells apart different uids that share a hash.
        if (this->uid(it->second) == uid)
            return it->second;
    }
    return std::nullopt;
}

QStringList SaleHistoryIndex::uidsOfIds(const std::vector<qint64> &sortedIds) const
{
    QStringList uids;
    if (sortedIds.empty())
        return uids;
    // The answer follows the history, newest first, not the order of the ids; ids without a listed
    // row are passed over.
    for (const quint32 position : m_orders->byDate) {
        if (std::binary_search(sortedIds.begin(), sortedIds.end(), row(position).id))
            uids.append(uid(position));
    }
    return uids;
}

// Points into the block's bytes without copying, so it lasts as long as the block does. The size
// must go with it, as the next row's uid follows directly.
std::pair<const char *, quint32> SaleHistoryIndex::searchText(const Row &r,
                                                              const Block &block) const
{
    return {block.texts.constData() + r.text + r.uidSize + r.folioSize, r.searchSize};
}

bool SaleHistoryIndex::narrows(const SaleHistoryFilter &before, const SaleHistoryFilter &after)
{
    // The customer names and the return set are compared by pointer, so equal contents in another
    // object answer false; that costs a full pass, not a wrong list. For the search, "az" then
    // "azucar" narrows, as any text holding the second holds the first.
    return before.customerNames == after.customerNames && before.payment == after.payment &&
           before.branch == after.branch && before.cashRegister == after.cashRegister &&
           before.period == after.period && before.creditOnly == after.creditOnly &&
           before.withReturn == after.withReturn && before.sort == after.sort &&
           normalizar(after.search).contains(normalizar(before.search));
}

SaleHistoryIndex::View SaleHistoryIndex::filter(const SaleHistoryFilter &filter,
                                                const std::vector<quint32> *within) const
{
    View view;
    const QString query = normalizar(filter.search);
    const QByteArray needle = query.toUtf8();
    const bool searching = !query.isEmpty();
    // A query containing the separator could match across two texts, so it is tried on customer
    // names only.
    const bool textSearch = searching && !needle.contains(kSeparator);
    const std::string_view wanted(needle.constData(), std::size_t(needle.size()));

    // The customers whose folded name holds the query, by text id.
    std::vector<char> customerMatches;
    if (searching && filter.customerNames) {
        customerMatches.assign(m_texts->list.size(), 0);
        // Each name is tested once here instead of once per row. Id 0 is the empty text of sales
        // without a customer, so it is never marked.
        for (std::size_t id = 1; id < m_texts->list.size(); ++id) {
            const auto name = filter.customerNames->constFind(m_texts->list[id]);
            if (name != filter.customerNames->cend() && name->contains(query))
                customerMatches[id] = 1;
        }
    }
    std::vector<char> returned;
    if (filter.withReturn) {
        // One flag for every slot of every block, so any position can index it directly.
        returned.assign(m_blocks.size() * kBlockRows, 0);
        for (const QString &uid : *filter.withReturn) {
            if (const std::optional<quint32> position = positionOf(uid))
                returned[*position] = 1;
        }
    }
    // A value no row holds makes its test drop every row.
    const auto idOf = [this](const std::optional<QString> &text) -> std::optional<quint32> {
        if (!text)
            return std::nullopt;
        const auto known = m_texts->ids.constFind(*text);
        // The largest id stands for an unknown text and matches no row, so an unknown branch lists
        // nothing instead of everything.
        return known == m_texts->ids.cend() ? std::numeric_limits<quint32>::max() : *known;
    };
    const std::optional<quint32> branch = idOf(filter.branch);
    const std::optional<quint32> cashRegister = idOf(filter.cashRegister);

    const bool byTotal =
        filter.sort == SalesSortOption::totalDesc || filter.sort == SalesSortOption::totalAsc;
    const bool ascending =
        filter.sort == SalesSortOption::dateAsc || filter.sort == SalesSortOption::totalAsc;
    // Rows from an earlier filter are already in list order, which is why they are not reversed
    // below.
    const std::vector<quint32> &order =
        within ? *within : byTotal ? m_orders->byTotal : m_orders->byDate;
    // The number comparisons come first and the text search last, since scanning bytes costs the
    // most.
    const auto passes = [&](const quint32 position) {
        const Row &r = row(position);
        if (filter.creditOnly && !r.credit)
            return false;
        if (filter.withReturn && !returned[position])
            return false;
        if (filter.payment && r.method != quint8(*filter.payment))
            return false;
        if (branch && r.branch != *branch)
            return false;
        if (cashRegister && r.cashRegister != *cashRegister)
            return false;
        if (filter.period && (r.date < filter.period->first || r.date > filter.period->second))
            return false;
        if (searching) {
            // With no customer names given the vector is empty and must not be indexed.
            bool found = !customerMatches.empty() && customerMatches[r.customer];
            if (!found && textSearch) {
                const auto [text, size] = searchText(r, *m_blocks[position / kBlockRows]);
                found = std::string_view(text, size).find(wanted) != std::string_view::npos;
            }
            if (!found)
                return false;
        }
        return true;
    };
    // Consecutive stretches of the order tested on every core and joined in order.
    struct Stretch
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        View view;
    };
    // Only descending orders are stored; ascending reads them from the end, ties included, so the
    // smallest-first list opens with totals that are not numbers.
    const bool reversed = ascending && !within;
    const std::size_t count = order.size();
    // Nothing to test (the history as it opens): the order is the answer, only its total is
    // added up, in the same stretches.
    const bool everything = !within && !searching && !filter.creditOnly && !filter.withReturn &&
                            !filter.payment && !branch && !cashRegister && !filter.period;
    const auto tally = [](View &view, const Row &r) {
        view.total += r.net();
        view.counted += TransactionStatus(r.status) == TransactionStatus::cancelled ? 0 : 1;
    };
    // Writes to its own stretch alone and reads the rest, so stretches can run at once without
    // locks.
    const auto test = [&](Stretch &stretch) {
        for (std::size_t i = stretch.begin; i < stretch.end; ++i) {
            const quint32 position = order[reversed ? count - 1 - i : i];
            if (everything) {
                tally(stretch.view, row(position));
            } else if (passes(position)) {
                stretch.view.positions.push_back(position);
                tally(stretch.view, row(position));
            }
        }
    };
    constexpr std::size_t kStretchRows = 16384;
    // At least one part and at most one per thread: 10000 rows give 1, and 100000 give 6 where
    // there are 8 threads.
    const std::size_t parts =
        std::clamp<std::size_t>(count / kStretchRows, 1, std::size_t(QThread::idealThreadCount()));
    std::vector<Stretch> stretches(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        // Each end equals the next begin, so no row is lost or tested twice: 100000 rows in 6
        // parts split at 16666, 33333, 50000 and so on.
        stretches[p].begin = count * p / parts;
        stretches[p].end = count * (p + 1) / parts;
    }
    // A short list is tested on the calling thread. The parallel call waits for every stretch,
    // which it must, as the lambda refers to locals here.
    if (parts == 1)
        test(stretches.front());
    else
        QtConcurrent::blockingMap(stretches, test);
    if (everything) {
        view.positions = order;
        if (reversed)
            std::reverse(view.positions.begin(), view.positions.end());
        for (const Stretch &stretch : stretches) {
            view.total += stretch.view.total;
            view.counted += stretch.view.counted;
        }
        return view;
    }
    if (parts == 1)
        return std::move(stretches.front().view);
    // Counted first so the joined list is allocated once.
    std::size_t found = 0;
    for (const Stretch &stretch : stretches)
        found += stretch.view.positions.size();
    view.positions.reserve(found);
    // Joined by stretch number, not by which finished first, which is what keeps the list in
    // order.
    for (const Stretch &stretch : stretches) {
        view.positions.insert(view.positions.end(), stretch.view.positions.begin(),
                              stretch.view.positions.end());
        view.total += stretch.view.total;
        view.counted += stretch.view.counted;
    }
    return view;
}

std::size_t SaleHistoryIndex::memoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const auto &block : m_blocks)
        bytes += block->rows.capacity() * sizeof(Row) + std::size_t(block->texts.capacity());
    bytes += (m_orders->byDate.capacity() + m_orders->byTotal.capacity()) * sizeof(quint32);
    // sizeof does not evaluate its operand, so front() is harmless on an empty list.
    bytes += m_orders->byUid.capacity() * sizeof(m_orders->byUid.front());
    // QString stores UTF-16, two bytes per unit of capacity.
    for (const QString &text : m_texts->list)
        bytes += sizeof(QString) + std::size_t(text.capacity()) * 2;
    return bytes;
}
