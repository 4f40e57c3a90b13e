// PosScreen: the search while the catalogue is still being read.

#include "app/screens/pos/pos_screen.h"

#include <QLineEdit>
#include <QPointer>

#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"

void PosScreen::lookBeyondFirstPage()
{
    if (m_blocked || !m_state.products().holdsFirstPageOnly() || m_query.isEmpty() ||
        m_filtered.size() >= firstScreenful())
        return;
    // One question at a time: the one under way stops, and the text typed meanwhile is asked
    // next.
    if (m_lookingBeyond) {
        m_lookAgain = true;
        m_state.products().stopStoredSearch();
        return;
    }
    start(_lookBeyondFirstPage());
}

QCoro::Task<void> PosScreen::_lookBeyondFirstPage()
{
    const QPointer<PosScreen> self(this);
    m_lookingBeyond = true;
    do {
        m_lookAgain = false;
        const QString query = m_query;
        // A product of the text on screen joined the page (and the screen shows it): an Enter
        // waiting for it is done now, without waiting for the rest of the answer; also when the
        // answer to a shorter text, asked before the last keys, brought it.
        const auto submitWhenFound = [this, self](int) {
            if (self && !m_submitWhenFound.isEmpty() && m_submitWhenFound == m_query &&
                !m_filtered.empty()) {
                m_submitWhenFound.clear();
                emit m_search->returnPressed();
            }
        };
        // Never fails: a failure is logged and the whole catalogue still comes.
        QCoro::Task<int> adding = m_state.products().addStoredMatchesToFirstPage(
            query, int(firstScreenful()), submitWhenFound);
        const int added = co_await std::move(adding);
        if (!self)
            co_return;
        submitWhenFound(added);
    } while (m_lookAgain && !m_query.isEmpty() && m_state.products().holdsFirstPageOnly());
    m_lookingBeyond = false;
}
