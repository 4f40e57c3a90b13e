/*
 * Builds a scrolling table of buttons from a VariantGrid, all of it in the constructor: titles
 * fill row 0, row labels fill column 0, and combination (r, c) lands at layout position (r + 1, c
 * + 1). The same buttons go into a hash under VariantGrid::cellKey, so a lookup by labels returns
 * the widget that the layout shows. A click passes a copy of the product to the callback. Cells
 * are not refreshed afterwards, so changed stock needs a new matrix.
 */
#include "app/widgets/pos/variant_matrix.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>

#include "app/models/product.h"
#include "app/theme/app_theme.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/pos_text.h"

namespace {

// One cell of the matrix: the stock of a combination, or "—".
class VariantCell final : public QAbstractButton
{
public:
    VariantCell(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        // 72 - 6 gives a cell 66 pixels wide; centred in its 72-pixel column it keeps 3 pixels
        // free on each side.
        setFixedSize(VariantMatrix::kCellWidth - 6, 40);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint when the pointer enters or leaves; the fill depends on underMouse(), so
        // without it the tint could lag behind.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppColors &colors = AppThemeContext::colors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the border
        // sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isEnabled()) {
            painter.setPen(QPen(colors.border, 1));
            painter.setBrush(isDown()       ? colors.accent
                             : underMouse() ? AppColors::withOpacity(colors.accent, 0.6)
                                            : colors.card);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.muted);
        }
        painter.drawRoundedRect(box, 8, 8);
        painter.setFont(AppThemeContext::text(this).labelLarge.tabular().withWeight(600).font());
        painter.setPen(isEnabled() ? colors.foreground : colors.mutedForeground);
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

} // namespace

VariantMatrix::VariantMatrix(VariantGrid grid, const bool allowSaleWithoutStock,
                             std::function<void(const Product &)> onChoose, QWidget *parent)
    : QScrollArea(parent), m_grid(std::move(grid)), m_allowSaleWithoutStock(allowSaleWithoutStock),
      m_onChoose(std::move(onChoose))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *table = new QGridLayout(inner);
    table->setContentsMargins(0, 0, 0, 0);
    table->setHorizontalSpacing(0);
    table->setVerticalSpacing(6);

    auto *rowTitle = new PosText(&AppTextTheme::labelMedium, &AppColors::mutedForeground);
    rowTitle->setText(m_grid.rowTitle);
    rowTitle->setFixedWidth(kLabelWidth);
    table->addWidget(rowTitle, 0, 0);
    for (int c = 0; c < m_grid.columnLabels.size(); ++c) {
        const QString &label = m_grid.columnLabels[c];
        // A column with an empty label shows the column title instead, but its cells stay keyed by
        // the empty label: look cells up by columnLabels, not by the header text.
        const QString header = label.isEmpty() ? m_grid.columnTitle : label;
        m_headers.append(header);
        auto *text =
            new PosText(&AppTextTheme::labelMedium, &AppColors::foreground, Qt::AlignHCenter);
        text->setWeight(600);
        text->setText(header);
        text->setFixedWidth(kCellWidth);
        table->addWidget(text, 0, c + 1);
    }
    for (int r = 0; r < m_grid.rowLabels.size(); ++r) {
        const QString &row = m_grid.rowLabels[r];
        auto *label = new KitLabel(row, &AppTextTheme::bodyMedium, nullptr, inner);
        label->setWordWrap(true);
        label->setFixedWidth(kLabelWidth);
        // Leaves room for two wrapped lines: a line spacing of 17 gives 36 pixels.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        table->addWidget(label, r + 1, 0);
        for (int c = 0; c < m_grid.columnLabels.size(); ++c) {
            const QString &column = m_grid.columnLabels[c];
            QAbstractButton *cell = _cell(m_grid.cell(row, column));
            // _cell() returns a button without a parent; from here on the inner widget owns it.
            cell->setParent(inner);
            m_cells.insert(VariantGrid::cellKey(row, column), cell);
            table->addWidget(cell, r + 1, c + 1, Qt::AlignCenter);
        }
    }
    // The unused column and row after the last ones take the spare space, so the cells stay packed
    // at the top left. With 3 column labels, columns 0 to 3 are filled and column 4 stretches.
    table->setColumnStretch(int(m_grid.columnLabels.size()) + 1, 1);
    table->setRowStretch(int(m_grid.rowLabels.size()) + 1, 1);
    setWidget(inner);
    // The minimum follows the content up to a cap: a table 200 pixels high asks for 220, one of
    // 470 for 480.
    setMinimumHeight(qMin(inner->sizeHint().height() + 20, 480));
}

QAbstractButton *VariantMatrix::_cell(const Product *product)
{
    if (!product) {
        auto *empty = new VariantCell(QStringLiteral("—"), nullptr);
        empty->setEnabled(false);
        return empty;
    }
    const double stock = product->totalStock();
    auto *cell = new VariantCell(formatQuantity(stock), nullptr);
    // Zero and negative stock are treated alike: the cell can be clicked only if selling without
    // stock is allowed.
    cell->setEnabled(stock > 0 || m_allowSaleWithoutStock);
    cell->setToolTip(product->name);
    // The handler keeps its own copy, so a click does not depend on the product behind the grid's
    // pointer still being alive.
    const Product chosen = *product;
    connect(cell, &QAbstractButton::clicked, this, [this, chosen] {
        if (m_onChoose)
            m_onChoose(chosen);
    });
    return cell;
}

QAbstractButton *VariantMatrix::cell(const QString &row, const QString &column) const
{
    // Null means an unknown pair of labels; a known pair without a product still has its disabled
    // button.
    return m_cells.value(VariantGrid::cellKey(row, column), nullptr);
}

QString VariantMatrix::columnHeader(const int index) const
{
    // An index out of range gives an empty string.
    return m_headers.value(index);
}
