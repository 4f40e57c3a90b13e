#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QUtf8StringView>
#include <QVarLengthArray>

#include "app/models/product_presentation.h"

namespace store {
class RawRow;
}

// The catalogue's presentations held compactly: a fixed row each, their own texts as UTF-8 in
// one block, and the texts that repeat down the catalogue (units, statuses, price lists) once.
// A record is built only when asked for: 300,000 full records would hold several times the
// memory. Rows keep their texts wherever they move, so they may be removed, inserted and
// replaced freely; a replaced row's old texts stay in the block until the table is made again.
class PresentationTable
{
public:
    // Where a text starts in the block; kNone for an absent optional text.
    using Text = quint32;
    static constexpr Text kNone = 0;

    struct Row
    {
        qint64 id = 0;
        double factorConversion = 1;
        double precio = 0;
        double costo = 0;
        Text uid = kNone;
        Text productUid = kNone;
        Text nombre = kNone;
        Text barcode = kNone;
        // Its prices run from there to the one marked last (when it has any).
        quint32 firstPrice = 0;
        // The place of its unit and status (key, name, symbol and status together: they come in
        // the same few combinations); 0 is none.
        quint32 unit : 24 = 0;
        quint32 flags : 8 = 0;

        bool isActive() const { return flags & kActive; }
        bool esVendible() const { return flags & kVendible; }
        bool esPredeterminada() const { return flags & kPredeterminada; }
    };

    PresentationTable();

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const Row &row(std::size_t i) const { return m_rows[i]; }
    const std::vector<Row> &rows() const { return m_rows; }

    // The text as stored; empty for kNone.
    QUtf8StringView text(Text at) const;
    QString string(Text at) const;
    // The record of row `i`; `productUid`, when the caller holds it, is shared instead of made.
    ProductPresentation record(std::size_t i, const QString *productUid = nullptr) const;

    void append(const ProductPresentation &presentation);
    // The columns of a stored presentation, found once for a read.
    struct StoredColumns
    {
        int uid, productUid, nombre, unitKey, unitName, unitSymbol, factorConversion, barcode,
            precio, costo, isBulk, esVendible, esComprable, esPredeterminada, isActive,
            priceListPrices, syncStatus;
    };
    static StoredColumns storedColumns();
    // Adds the presentation read straight from its stored columns: the same as append() of the
    // record the store makes of them, without making it.
    void appendStored(const store::RawRow &stored, const StoredColumns &columns);
    // Row `i` becomes the presentation, in place.
    void replace(std::size_t i, const ProductPresentation &presentation);
    // Adds the presentation before row `at`.
    void insert(std::size_t at, const ProductPresentation &presentation);
    template <class Drop> void eraseRowsIf(Drop &&drop) { std::erase_if(m_rows, drop); }
    void reserve(std::size_t rows, std::size_t textBytes);
    // From now on texts and prices added go to blocks of their own, so that the large ones are
    // never copied to grow (a reload after each sale adds a few).
    void seal();

    // A read in parts on threads of their own, a part for each planned stretch: the parts put
    // their rows straight into one list at their planned places, so that joining them copies
    // no row (a second list of 300,000 rows is 20 MB more at the peak of the start). Rows
    // beyond a part's plan (written in between, or all of them when its stretch was not
    // counted) wait apart and are joined in the order read.
    class PartedRead
    {
    public:
        // `planned` rows for each part, negative when not counted; such a part expects
        // `rowsEach`.
        PartedRead(const std::vector<qint64> &planned, std::size_t rowsEach,
                   std::size_t textBytesEach);
        PartedRead(const PartedRead &) = delete;
        PartedRead &operator=(const PartedRead &) = delete;
        PresentationTable &part(std::size_t k) { return m_parts[k]; }
        // The parts' rows one after another, in the parts' order; the parts are left empty.
        PresentationTable join();

    private:
        std::vector<Row> m_rows;
        std::vector<std::size_t> m_start;
        std::vector<PresentationTable> m_parts;
    };

    static std::size_t hash(QUtf8StringView text)
    {
        return qHash(QByteArrayView(text.data(), text.size()));
    }

private:
    static constexpr quint8 kActive = 1;
    static constexpr quint8 kVendible = 2;
    static constexpr quint8 kPredeterminada = 4;
    static constexpr quint8 kComprable = 8;
    static constexpr quint8 kBulk = 16;
    static constexpr quint8 kHasPrecio = 32;
    static constexpr quint8 kHasSyncStatus = 64;
    static constexpr quint8 kHasPrices = 128;

    struct Price
    {
        double price = 0;
        double applyAfterQuantity = 0;
        quint32 priceListId = 0;
        quint8 flags = 0; // which of the three are present, and whether it is the row's last
    };

    Row encode(const ProductPresentation &presentation);
    void addRow(const Row &row)
    {
        if (m_filled < m_room)
            m_into[m_filled++] = row;
        else
            m_rows.push_back(row);
    }
    // Takes the part's blocks, shared texts and prices; answers its rows as they read here.
    class Moved;
    Moved takeOver(PresentationTable &part);
    Text addText(const QString &text);
    Text addUtf8(QUtf8StringView text);
    quint32 share(const QString &text);
    quint32 shareUtf8(QUtf8StringView text);
    // Key, name, symbol and status as places in the shared texts.
    using Unit = std::array<quint32, 4>;
    quint32 unitOf(const Unit &unit);
    Text ownerText(QUtf8StringView productUid);
    // A name as one of the last few added when it is the same: a catalogue's presentations are
    // mostly named alike ("Pieza", "Caja"), and a text's place may be shared by many rows.
    Text nameText(QUtf8StringView name);
    // Answers kHasPrices when it added any.
    quint8 addPrices(Row &row, const std::vector<ProductPrice> &prices);
    const QString &shared(quint32 at) const { return m_shared[at]; }

    static constexpr quint32 kLater = 0x80000000u;
    const Price &price(quint32 at) const
    {
        return (at & kLater) ? m_laterPrices[at & ~kLater] : m_prices[at];
    }
    // A text's place: its block in the top bits, where it starts in the block below them.
    static constexpr int kOffsetBits = 28;
    static constexpr quint32 kOffsetMask = (1u << kOffsetBits) - 1;
    static constexpr std::size_t kMostBlocks = 16;
    std::vector<char> &blockFor(std::size_t bytes);

    std::vector<Row> m_rows;
    // A part of a PartedRead puts its first `m_room` rows there instead.
    Row *m_into = nullptr;
    std::size_t m_room = 0;
    std::size_t m_filled = 0;
    // Block 0 holds only no text and the empty one. A part's blocks join the table whole.
    std::vector<std::vector<char>> m_blocks;
    std::vector<Price> m_prices;
    // What was added after seal() goes to blocks of its own; its prices carry kLater.
    bool m_sealed = false;
    std::vector<Price> m_laterPrices;
    // Index 0 stands for none.
    std::vector<Unit> m_units;
    std::map<Unit, quint32> m_unitAt;
    quint32 m_lastUnit = 0;
    // Index 0 stands for none.
    std::vector<QString> m_shared;
    QHash<QString, quint32> m_sharedAt;
    // The shared texts used last: rows read one after another mostly repeat them, so they are
    // compared before any hashing.
    quint32 m_recent[4] = {};
    // The product uid of the row added before: a product's presentations stand side by side.
    Text m_lastProduct = kNone;
    Text m_recentNames[4] = {};
};

// A text's UTF-8 form for a lookup, on the stack when short.
class Utf8Key
{
public:
    explicit Utf8Key(QStringView text);
    QUtf8StringView view() const { return {m_bytes.constData(), m_bytes.size()}; }

private:
    QVarLengthArray<char, 96> m_bytes;
};

// Open-addressed lookup from a text key (UTF-8 or UTF-16) to the first entry holding it;
// entries are numbers the caller resolves to their key. Holds 4 bytes a slot, at most three
// quarters full, and no copy of the keys.
class Utf8Index
{
public:
    void clear()
    {
        m_slots.clear();
        m_count = 0;
    }
    void reserve(std::size_t entries);

    template <class Key, class KeyOf>
    std::optional<quint32> find(const Key &key, const KeyOf &keyOf) const
    {
        if (m_slots.empty())
            return std::nullopt;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            const quint32 held = m_slots[i];
            if (held == 0)
                return std::nullopt;
            if (keyOf(held - 1) == key)
                return held - 1;
        }
    }

    // Adds the entry unless its key is held already; answers whether it was added.
    template <class Key, class KeyOf> bool insert(quint32 entry, const Key &key, const KeyOf &keyOf)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow(keyOf);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            const quint32 held = m_slots[i];
            if (held == 0) {
                m_slots[i] = entry + 1;
                ++m_count;
                return true;
            }
            if (keyOf(held - 1) == key)
                return false;
        }
    }

private:
    static std::size_t hashOf(QUtf8StringView key) { return PresentationTable::hash(key); }
    static std::size_t hashOf(QStringView key) { return qHash(key); }

    template <class KeyOf> void grow(const KeyOf &keyOf)
    {
        std::vector<quint32> old = std::exchange(m_slots, {});
        m_slots.assign(std::max<std::size_t>(16, old.size() * 2), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (const quint32 held : old) {
            if (held == 0)
                continue;
            std::size_t i = hashOf(keyOf(held - 1)) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = held;
        }
    }

    std::vector<quint32> m_slots;
    std::size_t m_count = 0;
};
