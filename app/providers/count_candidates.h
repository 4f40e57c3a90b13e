#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>

struct Product;
class ProductProvider;
struct ProductPresentation;

// One unit a counter can capture: a presentation of an active product that is not a service.
struct Candidato
{
    QString presentacionUid;
    // The product's name, or the name, " · " and the presentation's name when the product has
    // two or more active presentations.
    QString etiqueta;
    // The presentation's barcode; "" without one.
    QString codigo;

    bool operator==(const Candidato &) const = default;
};

namespace physinv {

// Every capturable unit of the catalogue that `products` holds, in catalogue order.
std::vector<Candidato> candidatos(ProductProvider &products);
// The candidates whose barcode is not empty and equals `code` exactly, in catalogue order.
std::vector<Candidato> porCodigo(ProductProvider &products, const QString &code);
// At most 8 candidates whose label or barcode holds every word of `query` (case and accents
// ignored): labels that start with the first word first, then by label.
std::vector<Candidato> porNombre(ProductProvider &products, const QString &query);

} // namespace physinv

// The candidates of one catalogue load, prepared for the searches: the folded product names,
// the folded " · presentation" endings and the folded barcodes each sit in one flat buffer, so a
// search finds each word with a few scans of those buffers instead of folding every label again,
// and a code is a hash lookup. Made on the first search after a change of the candidates; a child
// of the provider.
class CountCandidates final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountCandidates)

public:
    static CountCandidates &of(ProductProvider &provider);

    std::vector<Candidato> all();
    std::vector<Candidato> byCode(const QString &code);
    std::vector<Candidato> byName(const QString &query, std::size_t limit = 8);

private:
    // Folded texts one after another, a blank between two (a searched word never holds one).
    // Each UTF-16 unit is kept in its UTF-8 form, surrogates one by one: finding bytes and
    // comparing bytes then agree with finding and comparing the UTF-16 units.
    struct Texts
    {
        std::string bytes;
        std::vector<qint32> starts{0}; // of each text, and the end of the last one

        qint32 size() const { return qint32(starts.size()) - 1; }
        std::string_view at(qint32 id) const;
        void close();
        // One mark per text: 0, 1 when it holds `word`, 2 when it starts with it.
        void find(std::string_view word, std::vector<quint8> &marks) const;
    };
    struct Row
    {
        qint32 product = 0;      // place in the provider's products
        qint32 presentation = 0; // place in the product's cached presentations
        qint32 name = 0;         // in m_names
        qint32 ending = -1;      // in m_endings; -1 when the label is the name alone
        // The row's folded barcode is text `row` of m_codes.
    };

    explicit CountCandidates(ProductProvider &provider);
    void ensureBuilt();
    // Whether the products reloaded in place since the build read as they did then.
    bool stillAsBuilt(const QSet<QString> &reloaded) const;
    void build();
    Candidato candidato(const Row &row) const;
    int compareLabels(const Row &a, const Row &b) const;

    ProductProvider &m_provider;
    bool m_built = false;
    quint64 m_builtFrom = 0; // the catalogue's revision
    std::vector<Row> m_rows;
    // By product place: a hash of what the candidates take from the product (a sale changes
    // none of it, and then nothing is prepared again).
    std::vector<std::size_t> m_prints;
    Texts m_names;   // one per product with candidates
    Texts m_endings; // " · " and the presentation's name, each distinct one once
    Texts m_codes;   // one per row, empty without a barcode
    // The bytes found in m_codes: a word with any other byte is in no barcode.
    std::array<bool, 256> m_codeBytes{};
    // qHash of each barcode and its row, sorted.
    std::vector<std::pair<std::size_t, qint32>> m_byCode;
};
