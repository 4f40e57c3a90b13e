#include "app/providers/count_candidates.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <QHash>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/product_provider.h"
#include "app/utils/normalizar.h"

namespace {

const QString kJoin = QStringLiteral(" \u00b7 ");

// The one walk over the loaded catalogue: each active presentation of each active product that
// is not a service, in catalogue order, with its places and whether the product has two or
// more of them (its label then names the presentation). `each(product, rows)` sees every
// product first. The walk reads the provider's rows: it must not build a record of every
// presentation.
template <class Each, class Visit>
void forEachCandidato(const ProductProvider &provider, Each &&each, Visit &&visit)
{
    const std::vector<Product> &products = provider.products();
    std::vector<const PresentationTable::Row *> rows;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product &product = products[i];
        rows.clear();
        provider.visitPresentations(
            product.uid, [&rows](const PresentationTable::Row &row) { rows.push_back(&row); });
        each(product, rows);
        if (!product.isActive || product.kind->productType == QLatin1String("servicio"))
            continue;
        const auto active = std::count_if(rows.begin(), rows.end(),
                                          [](const auto *row) { return row->isActive(); });
        for (std::size_t j = 0; j < rows.size(); ++j) {
            if (rows[j]->isActive())
                visit(i, j, product, *rows[j], active >= 2);
        }
    }
}

std::size_t hashOf(const QUtf8StringView text)
{
    return PresentationTable::hash(text);
}

// What a product's candidates are made of.
std::size_t printOf(const Product &product, const PresentationTable &table,
                    const std::vector<const PresentationTable::Row *> &rows)
{
    std::size_t print =
        qHashMulti(0, product.name, product.isActive, product.kind->productType, rows.size());
    for (const PresentationTable::Row *row : rows)
        print = qHashMulti(print, hashOf(table.text(row->uid)), hashOf(table.text(row->nombre)),
                           hashOf(table.text(row->barcode)),
                           row->barcode != PresentationTable::kNone, row->isActive());
    return print;
}

Candidato makeCandidato(const Product &product, const ProductPresentation &presentation,
                        const bool named)
{
    return {presentation.uid, named ? product.name + kJoin + presentation.nombre : product.name,
            presentation.barcode.value_or(QString())};
}

// A UTF-16 unit in its UTF-8 form; surrogates get theirs too, one by one, so byte order and
// byte substrings agree with those of the units, whatever the text holds.
void appendUnit(std::string &out, const char16_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// normalizar of each Latin-1 character, taken from normalizar itself; `single` is false where
// that is not one unit.
struct LatinFolds
{
    std::array<char16_t, 256> unit{};
    std::array<bool, 256> single{};
};

const LatinFolds &latinFolds()
{
    static const LatinFolds folds = [] {
        LatinFolds out;
        for (int c = 0; c < 256; ++c) {
            const QString folded = normalizar(QString(QChar(c)));
            out.single[std::size_t(c)] = folded.size() == 1;
            out.unit[std::size_t(c)] = folded.isEmpty() ? u'\0' : folded.at(0).unicode();
        }
        return out;
    }();
    return folds;
}

// normalizar(text) appended to `out` unit by unit as above; Latin-1 text (lower case is one
// unit each there) through the table, anything else through normalizar itself.
void appendFolded(std::string &out, const QString &text)
{
    const LatinFolds &folds = latinFolds();
    const bool latin = std::all_of(text.begin(), text.end(), [&](const QChar c) {
        return c.unicode() < 0x100 && folds.single[c.unicode()];
    });
    if (!latin) {
        for (const QChar c : normalizar(text))
            appendUnit(out, c.unicode());
        return;
    }
    for (const QChar c : text)
        appendUnit(out, folds.unit[c.unicode()]);
}

// The same for a text held as UTF-8; ASCII needs no converted copy.
void appendFolded(std::string &out, const QUtf8StringView text)
{
    const LatinFolds &folds = latinFolds();
    const bool ascii = std::all_of(text.begin(), text.end(), [&](const char c) {
        return quint8(c) < 0x80 && folds.single[quint8(c)];
    });
    if (!ascii) {
        appendFolded(out, QString::fromUtf8(text.data(), text.size()));
        return;
    }
    for (const char c : text)
        appendUnit(out, folds.unit[quint8(c)]);
}

std::string folded(const QString &alreadyNormal)
{
    std::string out;
    for (const QChar c : alreadyNormal)
        appendUnit(out, c.unicode());
    return out;
}

// x0 + x1 against y0 + y1, byte by byte (as unsigned bytes).
int compareJoined(std::string_view x0, std::string_view x1, std::string_view y0,
                  std::string_view y1)
{
    for (;;) {
        if (x0.empty())
            std::swap(x0, x1);
        if (y0.empty())
            std::swap(y0, y1);
        if (x0.empty() || y0.empty())
            return x0.empty() ? (y0.empty() ? 0 : -1) : 1;
        const std::size_t n = std::min(x0.size(), y0.size());
        if (const int c = x0.substr(0, n).compare(y0.substr(0, n)); c != 0)
            return c < 0 ? -1 : 1;
        x0.remove_prefix(n);
        y0.remove_prefix(n);
    }
}

QStringList words(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

} // namespace

namespace physinv {

std::vector<Candidato> candidatos(ProductProvider &products)
{
    return CountCandidates::of(products).all();
}

std::vector<Candidato> porCodigo(ProductProvider &products, const QString &code)
{
    return CountCandidates::of(products).byCode(code);
}

std::vector<Candidato> porNombre(ProductProvider &products, const QString &query)
{
    return CountCandidates::of(products).byName(query);
}

} // namespace physinv

CountCandidates &CountCandidates::of(ProductProvider &provider)
{
    if (auto *found = provider.findChild<CountCandidates *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new CountCandidates(provider);
}

CountCandidates::CountCandidates(ProductProvider &provider)
    : QObject(&provider), m_provider(provider)
{
}

std::string_view CountCandidates::Texts::at(const qint32 id) const
{
    const auto from = std::size_t(starts[std::size_t(id)]);
    const auto to = std::size_t(starts[std::size_t(id) + 1]) - 1; // before the blank
    return std::string_view(bytes).substr(from, to - from);
}

void CountCandidates::Texts::close()
{
    bytes += ' ';
    starts.push_back(qint32(bytes.size()));
}

void CountCandidates::Texts::find(const std::string_view word, std::vector<quint8> &marks) const
{
    marks.assign(std::size_t(size()), 0);
    const std::string_view all(bytes);
    std::size_t from = 0;
    auto id = starts.begin();
    for (;;) {
        const std::size_t at = all.find(word, from);
        if (at == std::string_view::npos)
            return;
        // The text holding it (a word never spans the blank after a text): the last start not
        // after it, galloping from the last one found since hits tend to be close together.
        auto low = id;
        auto high = id + 1;
        std::ptrdiff_t step = 1;
        while (high != starts.end() && *high <= qint32(at)) {
            low = high;
            step *= 2;
            high = low + std::min(step, starts.end() - low);
        }
        id = std::upper_bound(low, high, qint32(at)) - 1;
        // One mark per text is enough.
        marks[std::size_t(id - starts.begin())] = qint32(at) == *id ? 2 : 1;
        ++id;
        from = std::size_t(*id);
    }
}

void CountCandidates::ensureBuilt()
{
    if (m_built && m_builtFrom == m_provider.revision())
        return;
    // A sale reloads its products where they stand, changing only their stock.
    if (m_built) {
        if (const std::optional<QSet<QString>> reloaded =
                m_provider.replacedInPlaceSince(m_builtFrom);
            reloaded && stillAsBuilt(*reloaded)) {
            m_builtFrom = m_provider.revision();
            return;
        }
    }
    build();
}

bool CountCandidates::stillAsBuilt(const QSet<QString> &reloaded) const
{
    const std::vector<Product> &products = m_provider.products();
    for (const QString &uid : reloaded) {
        const Product *product = m_provider.productByUid(uid);
        if (!product)
            return false;
        const auto place = std::size_t(product - products.data());
        std::vector<const PresentationTable::Row *> rows;
        m_provider.visitPresentations(
            uid, [&rows](const PresentationTable::Row &row) { rows.push_back(&row); });
        if (place >= m_prints.size() ||
            m_prints[place] != printOf(*product, m_provider.presentationTable(), rows))
            return false;
    }
    return true;
}

void CountCandidates::build()
{
    static const std::string join = folded(kJoin);
    m_rows.clear();
    m_names = {};
    m_endings = {};
    m_codes = {};
    m_byCode.clear();
    m_prints.clear();
    m_prints.reserve(m_provider.products().size());
    const PresentationTable &table = m_provider.presentationTable();
    // By the presentation's name as stored; the keys are the table's own bytes.
    std::unordered_map<std::string_view, qint32> endings;
    qint32 lastProduct = -1;
    const auto print = [&](const Product &product,
                           const std::vector<const PresentationTable::Row *> &rows) {
        m_prints.push_back(printOf(product, table, rows));
    };
    forEachCandidato(m_provider, print,
                     [&](const std::size_t i, const std::size_t j, const Product &product,
                         const PresentationTable::Row &presentation, const bool named) {
                         if (qint32(i) != lastProduct) {
                             appendFolded(m_names.bytes, product.name);
                             m_names.close();
                             lastProduct = qint32(i);
                         }
                         Row row;
                         row.product = qint32(i);
                         row.presentation = qint32(j);
                         row.name = m_names.size() - 1;
                         if (named) {
                             const QUtf8StringView nombre = table.text(presentation.nombre);
                             const std::string_view key(nombre.data(), std::size_t(nombre.size()));
                             auto ending = endings.find(key);
                             if (ending == endings.end()) {
                                 m_endings.bytes += join;
                                 appendFolded(m_endings.bytes, nombre);
                                 m_endings.close();
                                 ending = endings.emplace(key, m_endings.size() - 1).first;
                             }
                             row.ending = ending->second;
                         }
                         const QUtf8StringView code = table.text(presentation.barcode);
                         if (!code.isEmpty()) {
                             appendFolded(m_codes.bytes, code);
                             m_byCode.emplace_back(hashOf(code), qint32(m_rows.size()));
                         }
                         m_codes.close();
                         m_rows.push_back(row);
                     });
    m_codeBytes.fill(false);
    for (const char c : m_codes.bytes)
        m_codeBytes[quint8(c)] = true;
    std::sort(m_byCode.begin(), m_byCode.end());
    m_rows.shrink_to_fit();
    m_byCode.shrink_to_fit();
    m_builtFrom = m_provider.revision();
    m_built = true;
}

Candidato CountCandidates::candidato(const Row &row) const
{
    const Product &product = m_provider.products()[std::size_t(row.product)];
    const std::vector<ProductPresentation> presentations = m_provider.presentationsOf(product.uid);
    return makeCandidato(product, presentations[std::size_t(row.presentation)], row.ending >= 0);
}

std::vector<Candidato> CountCandidates::all()
{
    ensureBuilt();
    std::vector<Candidato> out;
    out.reserve(m_rows.size());
    // A product's rows stand together: its presentations are built once for them.
    qint32 product = -1;
    std::vector<ProductPresentation> presentations;
    for (const Row &row : m_rows) {
        const Product &held = m_provider.products()[std::size_t(row.product)];
        if (row.product != product) {
            presentations = m_provider.presentationsOf(held.uid);
            product = row.product;
        }
        out.push_back(
            makeCandidato(held, presentations[std::size_t(row.presentation)], row.ending >= 0));
    }
    return out;
}

std::vector<Candidato> CountCandidates::byCode(const QString &code)
{
    std::vector<Candidato> out;
    if (code.isEmpty())
        return out;
    ensureBuilt();
    // The hash narrows it to a row or two (in catalogue order); the stored barcode decides.
    const std::size_t hash = hashOf(Utf8Key(code).view());
    const auto first = std::lower_bound(m_byCode.begin(), m_byCode.end(),
                                        std::pair<std::size_t, qint32>(hash, -1));
    for (auto it = first; it != m_byCode.end() && it->first == hash; ++it) {
        Candidato found = candidato(m_rows[std::size_t(it->second)]);
        if (found.codigo == code)
            out.push_back(std::move(found));
    }
    return out;
}

int CountCandidates::compareLabels(const Row &a, const Row &b) const
{
    const auto ending = [this](const Row &row) {
        return row.ending >= 0 ? m_endings.at(row.ending) : std::string_view();
    };
    return compareJoined(m_names.at(a.name), ending(a), m_names.at(b.name), ending(b));
}

std::vector<Candidato> CountCandidates::byName(const QString &query, const std::size_t limit)
{
    const QStringList split = words(normalizar(query));
    if (split.isEmpty())
        return {};
    ensureBuilt();
    // Where each word is: in which names, in which endings (" · " and a presentation's name:
    // the rest of a label), in which barcodes.
    struct Word
    {
        std::vector<quint8> names;
        std::vector<quint8> endings;
        std::vector<quint8> codes; // empty when no barcode can hold it
    };
    std::vector<Word> found(std::size_t(split.size()));
    for (std::size_t w = 0; w < found.size(); ++w) {
        const std::string word = folded(split.at(qsizetype(w)));
        m_names.find(word, found[w].names);
        m_endings.find(word, found[w].endings);
        if (std::all_of(word.begin(), word.end(),
                        [this](const char c) { return m_codeBytes[quint8(c)]; }))
            m_codes.find(word, found[w].codes);
    }
    struct Kept
    {
        qint32 row;
        bool prefixed; // the label starts with the first word: its name does
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        const bool all = std::all_of(found.begin(), found.end(), [&](const Word &word) {
            return word.names[std::size_t(row.name)] ||
                   (row.ending >= 0 && word.endings[std::size_t(row.ending)]) ||
                   (!word.codes.empty() && word.codes[i]);
        });
        if (all)
            kept.push_back({qint32(i), found.front().names[std::size_t(row.name)] == 2});
    }
    // Equal labels keep the catalogue order.
    const auto before = [this](const Kept &x, const Kept &y) {
        if (x.prefixed != y.prefixed)
            return x.prefixed;
        const int c = compareLabels(m_rows[std::size_t(x.row)], m_rows[std::size_t(y.row)]);
        return c != 0 ? c < 0 : x.row < y.row;
    };
    const std::size_t shown = std::min(limit, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + std::ptrdiff_t(shown), kept.end(), before);
    std::vector<Candidato> out;
    out.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back(candidato(m_rows[std::size_t(kept[i].row)]));
    return out;
}
