#include "app/screens/pos/pos_catalogue_filter.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>

#include <QStringView>

#include "app/models/category.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/widgets/pos/pos_offer.h"

namespace {

// Nothing typed in a line edit holds them, so a query never matches across two parts.
constexpr QChar kFilterCodeSeparator(0x01);
constexpr QChar kFilterProductSeparator(0x02);

// Lower case one character at a time (ASCII by hand, the rest by the character's own mapping), so
// the text keeps its length and a query is lowered exactly as the text it is looked for in.
QString posLower(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.utf16());
    auto *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i];
        if (c < 0x80)
            to[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        else
            to[i] = QChar(c).toLower().unicode();
    }
    return out;
}

std::u16string_view posFilterKey(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// Horspool's search for a needle of two or more characters, its skip table keyed by the low
// byte of each character (a shared byte only makes a skip shorter, never wrong).
class PosNeedle
{
public:
    explicit PosNeedle(const QString &needle)
        : m_needle(reinterpret_cast<const char16_t *>(needle.utf16())), m_length(needle.size())
    {
        m_skip.fill(m_length);
        for (qsizetype k = 0; k + 1 < m_length; ++k)
            m_skip[m_needle[k] & 0xFF] = m_length - 1 - k;
    }

    // The first place at or after `from` where the needle starts; -1 when none.
    qsizetype find(const char16_t *text, const qsizetype size, const qsizetype from) const
    {
        const char16_t last = m_needle[m_length - 1];
        qsizetype i = from + m_length - 1;
        while (i < size) {
            const char16_t c = text[i];
            if (c == last && std::char_traits<char16_t>::compare(text + i - m_length + 1, m_needle,
                                                                 std::size_t(m_length - 1)) == 0)
                return i - m_length + 1;
            i += m_skip[c & 0xFF];
        }
        return -1;
    }

private:
    const char16_t *m_needle;
    qsizetype m_length;
    std::array<qsizetype, 256> m_skip{};
};

} // namespace

void PosCatalogueFilter::rebuild(const std::vector<Product> &products,
                                 const Presentations &presentations)
{
    // One hashed lookup per product instead of a walk down the ordered map for each.
    std::unordered_map<std::u16string_view, const std::vector<ProductPresentation> *> byProduct;
    byProduct.reserve(presentations.size());
    for (const auto &[uid, list] : presentations)
        byProduct.emplace(posFilterKey(uid), &list);
    rebuild(products, [&byProduct](const Product &product) {
        const auto found = byProduct.find(posFilterKey(product.uid));
        return found == byProduct.end() ? std::span<const ProductPresentation>()
                                        : std::span<const ProductPresentation>(*found->second);
    });
}

void PosCatalogueFilter::rebuild(const std::vector<Product> &products,
                                 const PresentationsOf &presentationsOf)
{
    m_products = &products;
    m_offered.clear();
    m_starts.clear();
    m_text.clear();
    m_offered.reserve(products.size());
    m_starts.reserve(products.size() + 1);
    qsizetype length = 0;
    for (const Product &product : products)
        length += product.name.size() + 1;
    m_text.reserve(length + length / 2);
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product &product = products[i];
        const std::span<const ProductPresentation> own = presentationsOf(product);
        if (!PosOffer::isOffered(product, own))
            continue;
        m_offered.push_back(int(i));
        m_starts.push_back(int(m_text.size()));
        m_text += product.name;
        for (const ProductPresentation &presentation : own) {
            if (!presentation.isActive || !presentation.barcode || presentation.barcode->isEmpty())
                continue;
            m_text += kFilterCodeSeparator;
            m_text += *presentation.barcode;
        }
        m_text += kFilterProductSeparator;
    }
    m_starts.push_back(int(m_text.size()));
    m_text = posLower(m_text);
    m_hasResult = false;
    m_result.clear();
}

bool PosCatalogueFilter::passesCategory(const int productIndex, const bool all,
                                        const QString &category) const
{
    return all || (*m_products)[std::size_t(productIndex)].category == category;
}

const std::vector<int> &PosCatalogueFilter::filter(const QString &query, const QString &category)
{
    const QString needle = posLower(query);
    if (m_hasResult && needle == m_lastQuery && category == m_lastCategory)
        return m_result;
    const bool all = category == kAll;
    // Typing on: what did not match the shorter text cannot match the longer one.
    const bool narrowing =
        m_hasResult && category == m_lastCategory && needle.startsWith(m_lastQuery);
    const QStringView text(m_text);
    std::vector<int> out;
    if (narrowing) {
        out.reserve(m_result.size());
        std::size_t k = 0;
        for (const int index : m_result) {
            while (m_offered[k] != index)
                ++k;
            const QStringView part = text.mid(m_starts[k], m_starts[k + 1] - m_starts[k]);
            if (part.contains(needle))
                out.push_back(index);
        }
    } else if (needle.isEmpty()) {
        out.reserve(m_offered.size());
        for (const int index : m_offered) {
            if (passesCategory(index, all, category))
                out.push_back(index);
        }
    } else {
        // One search through the whole text; each hit names the product whose part holds it,
        // and the search goes on from the next product.
        const auto *chars = reinterpret_cast<const char16_t *>(m_text.utf16());
        const PosNeedle horspool(needle);
        const bool single = needle.size() == 1;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = single ? text.indexOf(needle.front(), from)
                                        : horspool.find(chars, text.size(), from);
            if (at < 0)
                break;
            const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), int(at));
            const std::size_t k = std::size_t(next - m_starts.begin()) - 1;
            if (passesCategory(m_offered[k], all, category))
                out.push_back(m_offered[k]);
            from = *next;
        }
    }
    m_result = std::move(out);
    m_lastQuery = needle;
    m_lastCategory = category;
    m_hasResult = true;
    return m_result;
}

QStringList PosCatalogueFilter::categoryList(const std::vector<Category> &categories,
                                             const std::vector<Product> &products)
{
    // std::set<QString> orders by UTF-16 code units: upper case before lower case, accented
    // letters after the plain ones.
    std::set<QString> names;
    for (const Category &category : categories)
        names.insert(category.name);
    for (const Product &product : products) {
        const QString trimmed = product.category.trimmed();
        if (!trimmed.isEmpty())
            names.insert(trimmed);
    }
    QStringList out;
    out.reserve(qsizetype(names.size()) + 1);
    out.append(kAll);
    for (const QString &name : names)
        out.append(name);
    return out;
}
