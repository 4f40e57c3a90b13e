#pragma once

#include <functional>

#include <QHash>
#include <QScrollArea>

class QAbstractButton;
class QVariantAnimation;

// The chips of a document editor's lines; keeps the current line's chip centred in view.
class ItemChipsStrip final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemChipsStrip)

public:
    ItemChipsStrip(int count, int selected, std::function<QString(int)> labelOf,
                   std::function<void(int)> onSelected, std::function<bool(int)> hasWarning = {},
                   QWidget *parent = nullptr);

    // Rebuilds with new inputs; a new selection is revealed after the strip is laid out.
    void setInputs(int count, int selected);
    int selected() const { return m_selected; }
    QAbstractButton *chip(int index) const { return m_chips.value(index); }
    // The scroll offset that centres chip `index`, limited to the scroll range.
    int revealOffset(int index) const;

private:
    void rebuild();
    void reveal();

    int m_count;
    int m_selected;
    std::function<QString(int)> m_labelOf;
    std::function<void(int)> m_onSelected;
    std::function<bool(int)> m_hasWarning;
    QHash<int, QAbstractButton *> m_chips;
    QVariantAnimation *m_scroll;
};
