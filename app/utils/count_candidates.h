#pragma once

#include <memory>
#include <vector>

#include <QStringList>
#include <QObject>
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

// The candidates of one catalogue load, with their labels and barcodes folded for the searches
// in one buffer, so that a search over 100,000 products walks flat memory instead of building
// the list again. Made on the first search after each load; a child of the provider.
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
    // One capturable unit: its place in the catalogue and its folded texts in m_folded. The
    // label is the product's folded name, followed by " · " and the folded presentation name
    // when `named`.
    struct Row
    {
        qint32 product = 0;      // place in the provider's products
        qint32 presentation = 0; // place in the product's cached presentations
        qint32 presentationAt = 0;
        qint32 presentationSize = 0;
        qint32 codeAt = 0;
        qint32 codeSize = 0;
        bool named = false;
    };
    struct Name
    {
        qint32 at = 0;
        qint32 size = 0;
    };

    explicit CountCandidates(ProductProvider &provider);
    void ensureBuilt();
    void build();
    Candidato candidato(const Row &row) const;
    QStringView slice(qint32 at, qint32 size) const { return QStringView(m_folded).mid(at, size); }
    QStringView name(const Row &row) const;
    bool matches(const Row &row, const QStringList &words) const;
    bool labelStartsWith(const Row &row, const QString &prefix) const;
    int compareLabels(const Row &a, const Row &b) const;

    ProductProvider &m_provider;
    bool m_built = false;
    std::weak_ptr<const std::vector<Product>> m_builtFrom;
    std::vector<Row> m_rows;
    std::vector<Name> m_names; // by place in the provider's products
    QString m_folded;
};
