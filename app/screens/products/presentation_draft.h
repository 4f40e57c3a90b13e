#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/models/product_presentation.h"

class AppField;
class CatalogChip;
class QLineEdit;
class QToolButton;

// One presentation while the product editor edits it: its five text editors live in its row
// (PresentationRow), made once with the draft and released with it.
class PresentationDraft final
{
public:
    struct Values
    {
        std::optional<QString> uid;
        QString nombre;
        QString barcode;
        QString factor = QStringLiteral("1");
        QString precio;
        QString costo;
        bool esAGranel = false;
        bool esPredeterminada = false;
        bool esVendible = true;
        bool esComprable = true;
    };

    explicit PresentationDraft(const Values &values);
    // A stored presentation: numbers as their shortest text with ".0" for whole ones.
    static Values fromPresentation(const ProductPresentation &presentation);
    // "Unidad", marked as the default.
    static Values defaultDraft();

    const std::optional<QString> &uid() const { return m_uid; }
    bool esAGranel() const { return m_esAGranel; }
    void setEsAGranel(bool value) { m_esAGranel = value; }
    bool esPredeterminada() const { return m_esPredeterminada; }
    void setEsPredeterminada(bool value) { m_esPredeterminada = value; }
    bool esVendible() const { return m_esVendible; }
    bool esComprable() const { return m_esComprable; }

    // The draft's own number: drawn once, 1 to 2^30 - 1.
    quint32 number();

    // The presentation to save. `stored` is the stored presentation with the same uid, if any:
    // its per-list prices and its active flag are kept (the row has no control for either).
    ProductPresentation toPresentation(const QString &productUid, const QString &unitKey,
                                       const QString &unitName, const QString &unitSymbol,
                                       const ProductPresentation *stored = nullptr);

    // The editors, owned by the row.
    QLineEdit *nombre = nullptr;
    QLineEdit *barcode = nullptr;
    QLineEdit *factor = nullptr;
    QLineEdit *precio = nullptr;
    QLineEdit *costo = nullptr;

private:
    std::optional<QString> m_uid;
    bool m_esAGranel;
    bool m_esPredeterminada;
    bool m_esVendible;
    bool m_esComprable;
    std::optional<quint32> m_number;
};

// The box of one draft: name (with "Quitar presentación" while there are others), barcode and
// factor, price and cost, and the chips "Se vende a granel" and "Predeterminada".
class PresentationRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PresentationRow)

public:
    struct Actions
    {
        std::function<void()> onRemove;
        std::function<void()> onSetDefault;
        std::function<void()> onChanged;
    };

    PresentationRow(PresentationDraft &draft, const PresentationDraft::Values &values,
                    Actions actions, QWidget *parent = nullptr);

    PresentationDraft &draft() const { return m_draft; }
    void setCanRemove(bool canRemove);
    // Redraws the chips from the draft.
    void refresh();
    // Shows the fields' messages; false when the name is blank or the factor reads as 0 or
    // less.
    bool validate();

    AppField *nameField() const { return m_nameField; }
    AppField *factorField() const { return m_factorField; }
    QToolButton *removeButton() const { return m_remove; }
    CatalogChip *bulkChip() const { return m_bulk; }
    CatalogChip *defaultChip() const { return m_default; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PresentationDraft &m_draft;
    Actions m_actions;
    AppField *m_nameField;
    AppField *m_factorField = nullptr;
    QToolButton *m_remove;
    CatalogChip *m_bulk;
    CatalogChip *m_default;
};
