#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The selection rules of a data list, apart from any widget: which keys are picked, whether the
// user entered selection mode, and what taps and long presses do. Keys are kept in the order
// they were picked; rows that share a key are picked together.
class DataListSelection final
{
public:
    enum class CheckState { unchecked, checked, mixed };
    enum class TapOutcome { none, toggle, open };

    // Selection exists only when the list has both a key function and bulk actions.
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool selectable() const { return m_selectable; }

    const QStringList &selectedKeys() const { return m_selectedKeys; }
    bool selectionMode() const { return m_selectionMode; }
    bool selecting() const { return !m_selectedKeys.isEmpty() || m_selectionMode; }
    bool isChecked(const QString &key) const;

    void toggle(const QString &key);
    // Empties the selection; with `all`, then picks every key of `rowKeys` in list order.
    void toggleAll(bool all, const QStringList &rowKeys);
    void enterSelection() { m_selectionMode = true; }
    void clear();

    // New rows arrived: keys of rows that left the list are dropped, the mode stays.
    void retain(const QStringList &rowKeys);

    // Number of rows of `rowKeys` that are checked (rows sharing a key all count).
    int checkedCount(const QStringList &rowKeys) const;
    // The select-all box of the table.
    CheckState selectAllState(const QStringList &rowKeys) const;
    // Pressing the select-all box: empty selects all, ticked or mixed clears.
    void pressSelectAll(const QStringList &rowKeys);

    // What a tap on a row does (`hasOnTap`: the screen gave a tap handler).
    TapOutcome tapOutcome(bool hasOnTap) const;
    // A long press toggles the row when the list is selectable, else does nothing.
    bool longPressToggles() const { return m_selectable; }

    // Applies a tap; answers true when the screen's tap handler must run for the row.
    bool tap(const QString &key, bool hasOnTap);
    void longPress(const QString &key);

private:
    bool m_selectable = false;
    bool m_selectionMode = false;
    QStringList m_selectedKeys;
    QSet<QString> m_keySet;
};
