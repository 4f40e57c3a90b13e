#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/core/json.h"

class Preferences;

// The kind of label; only `oferta` changes the drawing (a black "OFERTA" band).
enum class LabelKind { anaquel, producto, oferta, ropa, farmacia };
enum class LabelSize { s50x25, s40x30 };
// The label printer's command language.
enum class LabelLanguage { tspl, zpl, escpos };

const QList<LabelKind> &allLabelKinds();
const QList<LabelSize> &allLabelSizes();
const QList<LabelLanguage> &allLabelLanguages();

QString name(LabelKind kind);         // "anaquel"
QString name(LabelSize size);         // "s50x25"
QString name(LabelLanguage language); // "tspl"
// "Anaquel", "Pegar en producto", "Oferta", "Ropa", "Farmacia".
QString caption(LabelKind kind);
// "50 x 25 mm", "40 x 30 mm".
QString caption(LabelSize size);
// "TSPL (TSC, Xprinter y la mayoría)", "ZPL (Zebra)", "ESC/POS".
QString caption(LabelLanguage language);

// Millimetres, and dots at 8 per millimetre: every label is drawn, rasterised and sent at
// exactly this size.
int widthMm(LabelSize size);
int heightMm(LabelSize size);
int widthDots(LabelSize size);
int heightDots(LabelSize size);

// Which parts a label shows.
struct LabelContent
{
    bool nombre = true;
    bool precio = true;
    bool codigo = true;
    bool unidad = true;
    bool listas = false;
    bool variante = false;
    bool lote = false;

    struct Changes
    {
        std::optional<bool> nombre{};
        std::optional<bool> precio{};
        std::optional<bool> codigo{};
        std::optional<bool> unidad{};
        std::optional<bool> listas{};
        std::optional<bool> variante{};
        std::optional<bool> lote{};
    };

    // Each key only when it holds a boolean; otherwise that key's default.
    static LabelContent fromJson(const Json &json);
    Json toJson() const;
    LabelContent copyWith(const Changes &changes) const;
    // The content a kind starts with.
    static LabelContent presetFor(LabelKind kind);

    bool operator==(const LabelContent &) const = default;
};

// The label print settings, stored under "etiquetas_config" (company preferences) and replaced
// whole on every change.
struct LabelSettings
{
    static inline const QString kKey = QStringLiteral("etiquetas_config");

    LabelKind kind = LabelKind::anaquel;
    LabelSize size = LabelSize::s50x25;
    LabelContent content{};
    QStringList priceListIds{}; // in the order the user chose them
    QString extraText{};
    LabelLanguage language = LabelLanguage::tspl;
    int gapMm = 2; // TSPL only
    bool invert = false;

    struct Changes
    {
        std::optional<LabelKind> kind{};
        std::optional<LabelSize> size{};
        std::optional<LabelContent> content{};
        std::optional<QStringList> priceListIds{};
        std::optional<QString> extraText{};
        std::optional<LabelLanguage> language{};
        std::optional<int> gapMm{};
        std::optional<bool> invert{};
    };

    // The stored settings, or the defaults when there are none or they cannot be read; a field
    // of the wrong type takes its own default and the others are kept.
    static QCoro::Task<LabelSettings> load(const Preferences &preferences);
    static LabelSettings read(const Preferences &preferences);
    QCoro::Task<void> save(Preferences &preferences) const;

    static LabelSettings fromJson(const Json &json);
    // Keys in this order: kind, size, content, priceListIds, extraText, language, gapMm, invert.
    Json toJson() const;
    LabelSettings copyWith(const Changes &changes) const;
    // The kind with its content and size presets; the rest kept.
    LabelSettings withKind(LabelKind newKind) const;

    bool operator==(const LabelSettings &) const = default;
};
