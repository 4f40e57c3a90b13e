/*
 * Packs presentations into rows of fixed size that point by number into side lists of texts, units
 * and prices. Records enter through encode(), stored rows through appendStored(), and record()
 * unpacks a row again. Uids, names and barcodes lie in byte blocks, where a place is a block
 * number above an offset; texts that repeat across the catalogue are numbered by share().
 * Replacing a row leaves its old entries in the side lists. A PartedRead spreads one row list over
 * several tables, and join() renumbers their places into a single table.
 */
#include "app/providers/presentation_table.h"

#include "app/models/product_presentation_schema.h"
#include "platform/store/raw_read.h"

#include <bit>
#include <stdexcept>

namespace {

// Block 0, offset 1: the constructor puts a zero length byte there, so text() reads it like any
// other place.
constexpr PresentationTable::Text kEmpty = 1;

// 300,000 of them for a large catalogue.
static_assert(sizeof(PresentationTable::Row) == 56);

// Price fields present.
constexpr quint8 kHasList = 1;
constexpr quint8 kHasPrice = 2;
constexpr quint8 kHasAfter = 4;
// The row's last price.
constexpr quint8 kLastPrice = 8;

// The unit's place has 24 bits in a row.
constexpr std::size_t kMostUnits = std::size_t(1) << 24;

// A length of 7 bits a byte, lowest first.
void writeLength(std::vector<char> &block, std::size_t length)
{
    // 300 is written as 0xAC 0x02: the low seven bits, 0x2C, with the top bit set because more
    // follows, then 2. The loop runs at least once, so length 0 still takes a byte.
    do {
        quint8 byte = length & 0x7f;
        length >>= 7;
        if (length)
            byte |= 0x80;
        block.push_back(char(byte));
    } while (length);
}

} // namespace

// Entry 0 of the units and of the shared texts is a placeholder. It lets 0 stand for "none"
// wherever a shared text is optional, and it is why takeOver() starts its loops at 1.
PresentationTable::PresentationTable() : m_units(1), m_shared(1)
{
    // Offset 0 is no text; offset 1 the empty one.
    m_blocks.push_back({0, 0});
}

void PresentationTable::reserve(const std::size_t rows, const std::size_t textBytes)
{
    m_rows.reserve(rows);
    // Block 0 keeps just its two fixed bytes; ordinary texts begin in block 1.
    if (m_blocks.size() == 1)
        m_blocks.emplace_back();
    m_blocks.back().reserve(std::min<std::size_t>(textBytes, kOffsetMask));
}

void PresentationTable::seal()
{
    // From here on new texts go to a fresh block and new prices to m_laterPrices, so the blocks
    // and prices filled so far stop growing. Shared texts and units still go to their usual lists.
    m_sealed = true;
    m_blocks.emplace_back();
}

// The reference holds until the next call, which may add a block and so move the list of blocks.
std::vector<char> &PresentationTable::blockFor(const std::size_t bytes)
{
    // A text never starts beyond what a place can say; the last block may grow past it.
    if (m_blocks.size() == 1 ||
        (m_blocks.back().size() + bytes > kOffsetMask && m_blocks.size() < kMostBlocks))
        m_blocks.emplace_back();
    // Reached only when no further block may be opened and the last one is so full that the start
    // of a new text would not fit into a place.
    if (m_blocks.back().size() > kOffsetMask)
        throw std::length_error("the presentations' texts exceed the table");
    return m_blocks.back();
}

// The view points into the block itself, so it must not be kept while texts are added: the block
// may be reallocated under it.
QUtf8StringView PresentationTable::text(const Text at) const
{
    if (at == kNone)
        return {};
    // A length of 7 bits a byte, lowest first, then the bytes.
    const char *p = m_blocks[at >> kOffsetBits].data() + (at & kOffsetMask);
    std::size_t length = 0;
    int shift = 0;
    while (true) {
        const auto byte = quint8(*p++);
        length |= std::size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    return {p, qsizetype(length)};
}

// No text and the empty text both come back as a null QString. A caller that must tell them apart
// looks at the place or the row's flags, as record() does.
QString PresentationTable::string(const Text at) const
{
    const QUtf8StringView view = text(at);
    return view.isEmpty() ? QString() : QString::fromUtf8(view.data(), view.size());
}

PresentationTable::Text PresentationTable::addUtf8(const QUtf8StringView text)
{
    if (text.isEmpty())
        return kEmpty;
    // The 4 leaves room for the length in front: four bytes of seven bits reach 268,435,455.
    std::vector<char> &block = blockFor(std::size_t(text.size()) + 4);
    // The place is taken after blockFor(), which may have opened a new block, and before the
    // length is written, because text() starts reading at the length.
    const auto at = Text(block.size()) | Text((m_blocks.size() - 1) << kOffsetBits);
    writeLength(block, std::size_t(text.size()));
    block.insert(block.end(), text.data(), text.data() + text.size());
    return at;
}

PresentationTable::Text PresentationTable::addText(const QString &text)
{
    return addUtf8(Utf8Key(text).view());
}

// Gives equal texts one number, which stays valid because the list only grows. The number is at
// least 1 even for an empty text, so callers can use 0 for a text that is absent.
quint32 PresentationTable::share(const QString &text)
{
    // Neighbouring rows tend to repeat their units, so a few comparisons often spare the hash
    // lookup. A hit does not reorder the list: entries leave in the order they came.
    for (const quint32 recent : m_recent) {
        if (recent != 0 && m_shared[recent] == text)
            return recent;
    }
    auto found = m_sharedAt.constFind(text);
    quint32 at = 0;
    if (found != m_sharedAt.constEnd()) {
        at = *found;
    } else {
        at = quint32(m_shared.size());
        m_shared.push_back(text);
        m_sharedAt.insert(text, at);
    }
    // The oldest of the recent ones makes room.
    std::move(std::begin(m_recent) + 1, std::end(m_recent), std::begin(m_recent));
    m_recent[std::size(m_recent) - 1] = at;
    return at;
}

// Texts, units and prices enter the table here, before the row itself is placed. appendStored()
// builds the same row from the store's columns, so a change to the layout must be made in both,
// and in record().
PresentationTable::Row PresentationTable::encode(const ProductPresentation &p)
{
    Row row;
    row.id = p.id;
    row.factorConversion = p.factorConversion;
    row.precio = p.precio.value_or(0);
    row.costo = p.costo;
    row.uid = addText(p.uid);
    // The product's uid once for the presentations that follow one another.
    row.productUid = ownerText(Utf8Key(p.productUid).view());
    row.nombre = nameText(Utf8Key(p.nombre).view());
    // A barcode that is present but empty gets the place of the empty text, not kNone, so record()
    // gives it back as present.
    row.barcode = p.barcode ? addText(*p.barcode) : kNone;
    // The sync status rides in the unit's fourth place: two presentations with the same unit but
    // different statuses use two entries.
    row.unit = unitOf({share(p.unitKey), share(p.unitName), share(p.unitSymbol),
                       p.syncStatus ? share(*p.syncStatus) : 0});
    const quint8 prices = addPrices(row, p.priceListPrices);
    row.flags = (p.isActive ? kActive : 0) | (p.esVendible ? kVendible : 0) |
                (p.esPredeterminada ? kPredeterminada : 0) | (p.esComprable ? kComprable : 0) |
                (p.isBulk ? kBulk : 0) | (p.precio ? kHasPrecio : 0) |
                (p.syncStatus ? kHasSyncStatus : 0) | prices;
    return row;
}

PresentationTable::Text PresentationTable::ownerText(const QUtf8StringView productUid)
{
    // Only the last uid is compared. Rows ordered A, A, B store two uids, while A, B, A stores
    // three; the result is right either way, but grouping by product saves space.
    if (m_lastProduct == kNone || text(m_lastProduct) != productUid)
        m_lastProduct = addUtf8(productUid);
    return m_lastProduct;
}

PresentationTable::Text PresentationTable::nameText(const QUtf8StringView name)
{
    for (const Text recent : m_recentNames) {
        if (recent != kNone && text(recent) == name)
            return recent;
    }
    const Text at = addUtf8(name);
    // The empty name has a fixed place and costs nothing, so it must not push a real name out of
    // the recent ones.
    if (at != kEmpty) {
        std::move(std::begin(m_recentNames) + 1, std::end(m_recentNames),
                  std::begin(m_recentNames));
        m_recentNames[std::size(m_recentNames) - 1] = at;
    }
    return at;
}

// Stores the prices as one unbroken run and answers the flag for the row. Without prices it
// answers 0 and leaves firstPrice alone, which is then not to be read.
quint8 PresentationTable::addPrices(Row &row, const std::vector<ProductPrice> &given)
{
    if (given.empty())
        return 0;
    std::vector<Price> &prices = m_sealed ? m_laterPrices : m_prices;
    row.firstPrice = quint32(prices.size()) | (m_sealed ? kLater : 0);
    for (const ProductPrice &price : given) {
        Price held;
        held.price = price.price.value_or(0);
        held.applyAfterQuantity = price.applyAfterQuantity.value_or(0);
        held.priceListId = price.priceListId ? share(*price.priceListId) : 0;
        // The numbers above are 0 when absent; these bits keep a price of 0 apart from no price.
        held.flags = (price.priceListId ? kHasList : 0) | (price.price ? kHasPrice : 0) |
                     (price.applyAfterQuantity ? kHasAfter : 0);
        prices.push_back(held);
    }
    // The row knows only where its run starts, so the last price must carry the mark that ends it
    // in record().
    prices.back().flags |= kLastPrice;
    return kHasPrices;
}

quint32 PresentationTable::unitOf(const Unit &unit)
{
    if (m_units[m_lastUnit] == unit)
        return m_lastUnit;
    const auto [found, added] = m_unitAt.try_emplace(unit, quint32(m_units.size()));
    if (added) {
        if (m_units.size() >= kMostUnits) {
            // The map already holds the new number; left there, it would answer later calls with a
            // unit that was not added.
            m_unitAt.erase(found);
            throw std::length_error("the presentations' units exceed the table");
        }
        m_units.push_back(unit);
    }
    m_lastUnit = found->second;
    return m_lastUnit;
}

// Compares the bytes with the recent texts first, so a QString is made only when none of them
// matches.
quint32 PresentationTable::shareUtf8(const QUtf8StringView text)
{
    for (const quint32 recent : m_recent) {
        if (recent != 0 && QAnyStringView::equal(text, m_shared[recent]))
            return recent;
    }
    return share(QString::fromUtf8(text.data(), text.size()));
}

// Looks the columns up by name so that appendStored() can work with numbers for each row. A
// property the schema lacks throws here, before a row is read.
PresentationTable::StoredColumns PresentationTable::storedColumns()
{
    const store::CollectionSchema &schema = store::StoreAdapter<ProductPresentation>::schema();
    const auto at = [&schema](const QStringView name) {
        const int id = schema.propertyId(name);
        if (id < 0)
            throw std::logic_error("a presentation property is missing from its schema");
        return id;
    };
    return StoredColumns{
        .uid = at(u"uid"),
        .productUid = at(u"productUid"),
        .nombre = at(u"nombre"),
        .unitKey = at(u"unitKey"),
        .unitName = at(u"unitName"),
        .unitSymbol = at(u"unitSymbol"),
        .factorConversion = at(u"factorConversion"),
        .barcode = at(u"barcode"),
        .precio = at(u"precio"),
        .costo = at(u"costo"),
        .isBulk = at(u"isBulk"),
        .esVendible = at(u"esVendible"),
        .esComprable = at(u"esComprable"),
        .esPredeterminada = at(u"esPredeterminada"),
        .isActive = at(u"isActive"),
        .priceListPrices = at(u"priceListPrices"),
        .syncStatus = at(u"syncStatus"),
    };
}

// Does the work of encode() straight from the store's row, copying the UTF-8 bytes without
// building a ProductPresentation in between.
void PresentationTable::appendStored(const store::RawRow &stored, const StoredColumns &c)
{
    // The defaults are the store's own for a record (its deserialize).
    static const QString unidad = QStringLiteral("unidad");
    static const QString unidadName = QStringLiteral("Unidad");
    static const QString pieza = QStringLiteral("pz");
    const auto shared = [&](const int column, const QString &otherwise) {
        const std::optional<QUtf8StringView> text = stored.text(column);
        return text ? shareUtf8(*text) : share(otherwise);
    };
    Row row;
    row.id = stored.id();
    row.uid = addUtf8(stored.text(c.uid).value_or(QUtf8StringView()));
    row.productUid = ownerText(stored.text(c.productUid).value_or(QUtf8StringView()));
    row.nombre = nameText(stored.text(c.nombre).value_or(QUtf8StringView()));
    const std::optional<QUtf8StringView> barcode = stored.text(c.barcode);
    row.barcode = barcode ? addUtf8(*barcode) : kNone;
    const std::optional<QUtf8StringView> syncStatus = stored.text(c.syncStatus);
    row.unit = unitOf({shared(c.unitKey, unidad), shared(c.unitName, unidadName),
                       shared(c.unitSymbol, pieza), syncStatus ? shareUtf8(*syncStatus) : 0});
    row.factorConversion = stored.real(c.factorConversion).value_or(1);
    const std::optional<double> precio = stored.real(c.precio);
    row.precio = precio.value_or(0);
    row.costo = stored.real(c.costo).value_or(0);
    std::vector<ProductPrice> prices;
    const store::Value list = stored.value(c.priceListPrices);
    // The price lists are the one column read through JSON; a value that is no list leaves the row
    // without prices.
    if (const auto *json = std::get_if<Json>(&list); json && json->is_array()) {
        for (const Json &element : *json)
            prices.push_back(productPriceDeserialize(element));
    }
    const quint8 withPrices = addPrices(row, prices);
    // The second argument answers for a column without a value: such a row is active, sellable and
    // purchasable, but neither bulk nor the default one.
    const auto flag = [&](const int column, const bool otherwise, const quint8 bit) {
        return stored.boolean(column).value_or(otherwise) ? bit : quint8(0);
    };
    row.flags = flag(c.isActive, true, kActive) | flag(c.esVendible, true, kVendible) |
                flag(c.esPredeterminada, false, kPredeterminada) |
                flag(c.esComprable, true, kComprable) | flag(c.isBulk, false, kBulk) |
                (precio ? kHasPrecio : 0) | (syncStatus ? kHasSyncStatus : 0) | withPrices;
    addRow(row);
}

// A given productUid is used as it is, in place of the row's own and without comparing the two, so
// it must belong to this row.
ProductPresentation PresentationTable::record(const std::size_t i, const QString *productUid) const
{
    const Row &row = m_rows[i];
    ProductPresentation p;
    p.id = row.id;
    p.uid = string(row.uid);
    p.productUid = productUid ? *productUid : string(row.productUid);
    p.nombre = string(row.nombre);
    const Unit &unit = m_units[row.unit];
    p.unitKey = shared(unit[0]);
    p.unitName = shared(unit[1]);
    p.unitSymbol = shared(unit[2]);
    p.factorConversion = row.factorConversion;
    p.barcode = row.barcode == kNone ? std::nullopt : std::optional<QString>(string(row.barcode));
    p.precio = (row.flags & kHasPrecio) ? std::optional<double>(row.precio) : std::nullopt;
    p.costo = row.costo;
    p.isBulk = row.flags & kBulk;
    p.esVendible = row.flags & kVendible;
    p.esComprable = row.flags & kComprable;
    p.esPredeterminada = row.flags & kPredeterminada;
    p.isActive = row.flags & kActive;
    // The flag does not change inside the loop; the kLastPrice mark ends it. A run of three from
    // 10 reads 10, 11 and 12, and stops at 12.
    for (quint32 k = row.firstPrice; row.flags & kHasPrices; ++k) {
        const Price &held = price(k);
        ProductPrice price;
        if (held.flags & kHasList)
            price.priceListId = shared(held.priceListId);
        if (held.flags & kHasPrice)
            price.price = held.price;
        if (held.flags & kHasAfter)
            price.applyAfterQuantity = held.applyAfterQuantity;
        p.priceListPrices.push_back(std::move(price));
        if (held.flags & kLastPrice)
            break;
    }
    p.syncStatus = (row.flags & kHasSyncStatus) ? std::optional<QString>(shared(unit[3]))
                                                : std::nullopt;
    return p;
}

void PresentationTable::append(const ProductPresentation &presentation)
{
    addRow(encode(presentation));
}

void PresentationTable::replace(const std::size_t i, const ProductPresentation &presentation)
{
    // The old row's texts and prices stay in their lists without a user, so many replacements make
    // the table grow.
    m_rows[i] = encode(presentation);
}

void PresentationTable::insert(const std::size_t at, const ProductPresentation &presentation)
{
    // Encoding comes first: if it throws, the rows are as they were. Rows from this position on
    // move up by one, so row numbers kept elsewhere no longer fit.
    const Row row = encode(presentation);
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), row);
}

// Translates the rows of one part into the places of the joined table. takeOver() fills the lists,
// which are indexed by the part's old numbers.
class PresentationTable::Moved
{
public:
    std::vector<quint32> blockAt;
    std::vector<quint32> sharedAt;
    std::vector<quint32> unitAt;
    quint32 firstPrice = 0;

    Row operator()(Row row) const
    {
        row.uid = text(row.uid);
        row.productUid = text(row.productUid);
        row.nombre = text(row.nombre);
        row.barcode = text(row.barcode);
        row.unit = unitAt[row.unit];
        // Rows without prices are shifted too, which does no harm because nothing reads their
        // firstPrice.
        row.firstPrice += firstPrice;
        return row;
    }

private:
    Text text(const Text at) const
    {
        const quint32 block = at >> kOffsetBits;
        // Block 0 is the same in every table, so no text and the empty text keep their places.
        // Elsewhere only the block changes: offset 37 of block 1 may become offset 37 of block 5.
        return block == 0 ? at : Text((blockAt[block] << kOffsetBits) | (at & kOffsetMask));
    }
};

// Empties the part's blocks into this table and answers how to translate its rows. The part must
// not be sealed, since only m_prices is carried over. The order matters: units and prices name
// shared texts, so those need their new numbers first.
PresentationTable::Moved PresentationTable::takeOver(PresentationTable &part)
{
    // The part's blocks join as they are; its places and shared texts become this table's.
    Moved moved;
    moved.blockAt.assign(part.m_blocks.size(), 0);
    for (std::size_t b = 1; b < part.m_blocks.size(); ++b) {
        if (m_blocks.size() >= kMostBlocks)
            throw std::length_error("the presentations' texts exceed the table");
        moved.blockAt[b] = quint32(m_blocks.size());
        m_blocks.push_back(std::move(part.m_blocks[b]));
    }
    moved.sharedAt.assign(part.m_shared.size(), 0);
    // Going through share() merges texts that several parts read separately into one number.
    for (std::size_t i = 1; i < part.m_shared.size(); ++i)
        moved.sharedAt[i] = share(part.m_shared[i]);
    moved.unitAt.assign(part.m_units.size(), 0);
    for (std::size_t i = 1; i < part.m_units.size(); ++i) {
        const Unit &unit = part.m_units[i];
        moved.unitAt[i] =
            unitOf({moved.sharedAt[unit[0]], moved.sharedAt[unit[1]], moved.sharedAt[unit[2]],
                    moved.sharedAt[unit[3]]});
    }
    // Taken before the part's prices are added: with 500 here already, a run that began at 3
    // begins at 503. The marks that end the runs are copied unchanged.
    moved.firstPrice = quint32(m_prices.size());
    for (Price price : part.m_prices) {
        price.priceListId = moved.sharedAt[price.priceListId];
        m_prices.push_back(price);
    }
    return moved;
}

PresentationTable::PartedRead::PartedRead(const std::vector<qint64> &planned,
                                          const std::size_t rowsEach,
                                          const std::size_t textBytesEach)
    : m_start(planned.size() + 1, 0), m_parts(planned.size())
{
    // A negative plan means the number of rows is not known. It gets no room in the common list,
    // and the part reserves rowsEach in its own. Plans of 3, -1 and 2 give the starts 0, 3, 3 and
    // 5.
    const auto room = [&planned](const std::size_t k) {
        return std::size_t(std::max<qint64>(planned[k], 0));
    };
    for (std::size_t k = 0; k < planned.size(); ++k)
        m_start[k + 1] = m_start[k] + room(k);
    m_rows.resize(m_start.back());
    for (std::size_t k = 0; k < planned.size(); ++k) {
        PresentationTable &part = m_parts[k];
        part.reserve(planned[k] < 0 ? rowsEach : 0, textBytesEach);
        // The part keeps a bare pointer into m_rows, so that list must not be resized until
        // join(). The ranges do not overlap.
        part.m_into = m_rows.data() + m_start[k];
        part.m_room = room(k);
    }
}

// Joins the parts in their order, whichever was filled first. It empties the parts and the row
// list, so it can be called once.
PresentationTable PresentationTable::PartedRead::join()
{
    PresentationTable joined;
    bool beyond = false;
    for (const PresentationTable &part : m_parts)
        beyond = beyond || !part.m_rows.empty();
    if (beyond) {
        // Rows beyond a part's plan go after its own: the list is laid out again.
        std::vector<Row> rows;
        std::size_t total = 0;
        for (const PresentationTable &part : m_parts)
            total += part.m_filled + part.m_rows.size();
        rows.reserve(total);
        for (std::size_t k = 0; k < m_parts.size(); ++k) {
            PresentationTable &part = m_parts[k];
            const Moved moved = joined.takeOver(part);
            for (std::size_t i = 0; i < part.m_filled; ++i)
                rows.push_back(moved(m_rows[m_start[k] + i]));
            for (const Row &row : part.m_rows)
                rows.push_back(moved(row));
            // Frees what is left of the part at once, so that its lists do not pile up beside the
            // growing result.
            part = PresentationTable();
        }
        m_rows = std::vector<Row>();
        joined.m_rows = std::move(rows);
        return joined;
    }
    // Each part's rows move down over the places that parts before it left unfilled.
    std::size_t at = 0;
    for (std::size_t k = 0; k < m_parts.size(); ++k) {
        PresentationTable &part = m_parts[k];
        const Moved moved = joined.takeOver(part);
        // Writing in place is sound because a part fills no more than its room, so the target is
        // never ahead of the row being read. With plans of 3 and 2 and two rows in each, rows 3
        // and 4 move to 2 and 3, and the list is cut to 4.
        for (std::size_t i = 0; i < part.m_filled; ++i)
            m_rows[at++] = moved(m_rows[m_start[k] + i]);
        part = PresentationTable();
    }
    m_rows.resize(at);
    joined.m_rows = std::move(m_rows);
    return joined;
}

void Utf8Index::reserve(const std::size_t entries)
{
    // Assigning the slots anew would lose the entries, so an index in use is left as it is.
    if (m_count != 0)
        return;
    // The size is a power of two, at least 16, that leaves more than a quarter of the slots free
    // for the planned entries: 11 entries need 15 and get 16, 12 need 17 and get 32.
    m_slots.assign(std::max<std::size_t>(16, std::bit_ceil(entries * 4 / 3 + 1)), 0);
}

Utf8Key::Utf8Key(const QStringView text)
{
    m_bytes.reserve(text.size());
    for (const QChar c : text) {
        // Below 0x80 a UTF-16 unit is its own UTF-8 byte and is copied directly. At the first one
        // beyond, the bytes so far are dropped and the whole text is converted, since a character
        // may then take several bytes or two units.
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            m_bytes.clear();
            m_bytes.append(utf8.constData(), utf8.size());
            return;
        }
        m_bytes.push_back(char(c.unicode()));
    }
}
