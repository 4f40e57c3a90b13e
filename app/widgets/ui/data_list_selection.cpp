/*
 * Keeps the picked keys twice: as a list that holds the picking order and as a set that answers
 * lookups. Methods that edit one edit the other, so both hold the same keys, each once. Row-based
 * answers start from the rows: checkedCount looks every row's key up in the set, selectAllState
 * compares that count with the number of rows, and pressSelectAll acts on the result.
 */
#include "app/widgets/ui/data_list_selection.h"

bool DataListSelection::isChecked(const QString &key) const
{
    return m_selectable && m_keySet.contains(key);
}

void DataListSelection::toggle(const QString &key)
{
    // remove() tells whether the key was there, so one lookup both tests and unpicks it.
    if (m_keySet.remove(key)) {
        m_selectedKeys.removeOne(key);
        return;
    }
    m_keySet.insert(key);
    m_selectedKeys.append(key);
}

void DataListSelection::toggleAll(const bool all, const QStringList &rowKeys)
{
    m_selectedKeys.clear();
    m_keySet.clear();
    if (!all)
        return;
    for (const QString &key : rowKeys) {
        if (!m_keySet.contains(key)) {
            m_keySet.insert(key);
            m_selectedKeys.append(key);
        }
    }
}

void DataListSelection::clear()
{
    m_selectedKeys.clear();
    m_keySet.clear();
    m_selectionMode = false;
}

void DataListSelection::retain(const QStringList &rowKeys)
{
    // A list that is not selectable keeps its stored keys untouched; isChecked and checkedCount
    // hide them meanwhile.
    if (!m_selectable || m_selectedKeys.isEmpty())
        return;
    const QSet<QString> present(rowKeys.cbegin(), rowKeys.cend());
    QStringList kept;
    for (const QString &key : std::as_const(m_selectedKeys)) {
        if (present.contains(key))
            kept.append(key);
    }
    m_selectedKeys = kept;
    m_keySet = QSet<QString>(kept.cbegin(), kept.cend());
}

int DataListSelection::checkedCount(const QStringList &rowKeys) const
{
    if (!m_selectable || m_keySet.isEmpty())
        return 0;
    int count = 0;
    for (const QString &key : rowKeys) {
        if (m_keySet.contains(key))
            ++count;
    }
    return count;
}

DataListSelection::CheckState DataListSelection::selectAllState(const QStringList &rowKeys) const
{
    const int count = checkedCount(rowKeys);
    // Tested first so that a list without rows is unchecked; 0 == 0 below would call it checked.
    if (count == 0)
        return CheckState::unchecked;
    return count == rowKeys.size() ? CheckState::checked : CheckState::mixed;
}

void DataListSelection::pressSelectAll(const QStringList &rowKeys)
{
    toggleAll(selectAllState(rowKeys) == CheckState::unchecked, rowKeys);
}

DataListSelection::TapOutcome DataListSelection::tapOutcome(const bool hasOnTap) const
{
    // An active selection wins over the tap handler.
    if (m_selectable && selecting())
        return TapOutcome::toggle;
    return hasOnTap ? TapOutcome::open : TapOutcome::none;
}

bool DataListSelection::tap(const QString &key, const bool hasOnTap)
{
    switch (tapOutcome(hasOnTap)) {
    case TapOutcome::toggle:
        toggle(key);
        return false;
    case TapOutcome::open:
        return true;
    case TapOutcome::none:
        break;
    }
    return false;
}

void DataListSelection::longPress(const QString &key)
{
    if (m_selectable)
        toggle(key);
}
