/*
 * Arranges a row of field widgets as equal columns or as a stack, depending on the width the row
 * is given. One private routine, arrange, does both jobs: heightForWidth runs it without moving
 * anything to measure, and setGeometry runs it again to place the items, so the measured and
 * applied heights agree. The row widget installs the layout in its constructor and later asks it
 * whether the current width stacks.
 */
#include "app/widgets/ui/field_row.h"

namespace {

// Lays the children out by the width it is given, so the stacking follows the space the row
// really has rather than the window.
class FieldRowLayout final : public QLayout
{
public:
    // arrange uses the full rectangle it is given and subtracts no margins, so they are zeroed
    // here.
    explicit FieldRowLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FieldRowLayout() override
    {
        // takeAt answers null once the list is empty, which ends the loop. Deleting an item leaves
        // its widget alone; the widgets belong to the row.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Qt walks a layout by index until it gets null, so an index past the end has to answer null.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The height the row needs at a width comes from heightForWidth; a minimum as tall as the
    // stacked fields would leave a gap under fields laid side by side.
    QSize minimumSize() const override
    {
        // Stacking lets the row shrink to its widest child, so minimum widths are not added up.
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            width = std::max(width, item->minimumSize().width());
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(width, height);
    }
    void setGeometry(const QRect &rect) override
    {
        // The base class stores the rectangle that stacked() reads back.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

    bool stacked() const { return FieldRow::stacksAt(geometry().width()); }

private:
    int itemHeight(QLayoutItem *item, int width) const
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    // Returns the height used, and moves the items when apply is set.
    int arrange(const QRect &rect, bool apply) const
    {
        const int n = int(m_items.size());
        if (n == 0)
            return 0;
        if (FieldRow::stacksAt(rect.width())) {
            int y = rect.y();
            for (QLayoutItem *item : m_items) {
                const int h = itemHeight(item, rect.width());
                if (apply)
                    item->setGeometry(QRect(rect.x(), y, rect.width(), h));
                y += h + 20;
            }
            // Takes off the gap added after the last item: two 60 px fields end at y 160, giving
            // 140.
            return y - 20 - rect.y();
        }
        // With two fields in 616 px, each gets (616 - 16) / 2 = 300 and the second starts at 316.
        const int width = (rect.width() - 16 * (n - 1)) / n;
        int height = 0;
        for (int i = 0; i < n; ++i) {
            const int h = itemHeight(m_items.at(i), width);
            height = std::max(height, h);
            if (apply)
                m_items.at(i)->setGeometry(QRect(rect.x() + i * (width + 16), rect.y(), width, h));
        }
        return height;
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

FieldRow::FieldRow(const QList<QWidget *> &children, QWidget *parent) : QWidget(parent)
{
    auto *layout = new FieldRowLayout(this);
    for (QWidget *child : children)
        layout->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool FieldRow::stacked() const
{
    // The cast holds as long as the constructor's layout stays installed.
    return static_cast<FieldRowLayout *>(layout())->stacked();
}
