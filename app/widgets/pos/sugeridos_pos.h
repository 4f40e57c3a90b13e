#pragma once

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include "app/models/cart_item.h"

class ApiService;
class PosCatalogue;
class QAbstractButton;
class QHBoxLayout;
struct Product;

// The "Se lleva con" strip: up to five products that customers often buy with what the ticket
// holds, asked of the server whenever the set of products in the ticket changes. Works online
// only. With nothing to show it is hidden but keeps its line, so the grid below never moves
// when suggestions come or go.
class SugeridosPos final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SugeridosPos)

public:
    static inline const QString kPath = QStringLiteral("/api/ventas/vendidos-juntos/");
    static constexpr int kMaxShown = 5;

    struct Sugerido
    {
        double porcentaje = 0;
        QString uid;
    };

    explicit SugeridosPos(ApiService &api, QWidget *parent = nullptr);

    // The sale screen's inputs on every rebuild; asks the server again when the key changed.
    // `catalogue`: the loaded catalogue (products not offered for sale are never suggested).
    void setInputs(const std::vector<CartItem> &items, const PosCatalogue *catalogue, bool enabled,
                   std::function<void(const Product &)> onAdd);

    // The product ids of the ticket's non-gift lines, once each, in ascending order.
    static QStringList _uids(const std::vector<CartItem> &items);

    const QString &_ultimaClave() const { return m_ultimaClave; }
    const std::vector<Sugerido> &_sugeridos() const { return m_sugeridos; }
    // The chips shown, in order.
    const QList<QAbstractButton *> &chips() const { return m_chips; }
    // The tooltip text of a suggestion.
    static QString tooltipFor(double porcentaje);

    QSize sizeHint() const override;

private:
    QCoro::Task<void> _cargar();
    void rebuildChips();

    ApiService &m_api;
    std::vector<CartItem> m_items;
    const PosCatalogue *m_catalogue = nullptr;
    bool m_enabled = false;
    std::function<void(const Product &)> m_onAdd;
    QString m_ultimaClave;
    std::vector<Sugerido> m_sugeridos;
    QStringList m_shownUids;
    QHBoxLayout *m_row = nullptr;
    QList<QAbstractButton *> m_chips;
};
