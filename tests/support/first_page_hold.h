#pragma once

#include <QFuture>
#include <QPromise>

#include "app/providers/product_provider.h"

// Tests only: every catalogue is read on the worker, its first `page` products first, and the
// whole read waits until release() (or the end of the scope, so that no worker stays blocked).
class FirstPageHold
{
public:
    explicit FirstPageHold(const qint64 page)
        : m_elsewhere(ProductProvider::setReadElsewhereFrom(0)),
          m_page(ProductProvider::setFirstPage(page))
    {
        m_gate.start();
        m_held = ProductProvider::holdWholeReadsUntil(m_gate.future());
    }
    ~FirstPageHold()
    {
        release();
        ProductProvider::holdWholeReadsUntil(m_held);
        ProductProvider::setFirstPage(m_page);
        ProductProvider::setReadElsewhereFrom(m_elsewhere);
    }
    FirstPageHold(const FirstPageHold &) = delete;
    FirstPageHold &operator=(const FirstPageHold &) = delete;

    void release()
    {
        if (!m_gate.future().isFinished())
            m_gate.finish();
    }

private:
    qint64 m_elsewhere;
    qint64 m_page;
    QPromise<void> m_gate;
    QFuture<void> m_held;
};
