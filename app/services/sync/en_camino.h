#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

// What a reader of an EnCamino gets once its writer gave up (a failed or dropped exchange).
class CaminoInterrumpido : public std::runtime_error
{
public:
    CaminoInterrumpido() : std::runtime_error("the transfer was interrupted") {}
};

// Values handed from one thread to another in order: the pieces of an answer from the event
// loop to the worker that reads them, the batches read from it to the one that stores them.
template <class T> class EnCamino
{
public:
    // `tope`: how many values may wait before poner() waits too; 0 for no bound (the event loop
    // never waits).
    explicit EnCamino(const std::size_t tope = 0) : m_tope(tope) {}

    // Whether the value was queued: nothing is once the transfer ended or was interrupted, so a
    // writer that is refused can stop producing.
    bool poner(T valor)
    {
        std::unique_lock lock(m_mutex);
        m_salio.wait(lock, [this] {
            return m_tope == 0 || m_valores.size() < m_tope || m_estado != Estado::llegando;
        });
        if (m_estado != Estado::llegando)
            return false;
        m_valores.push_back(std::move(valor));
        lock.unlock();
        m_llego.notify_one();
        return true;
    }
    void terminar() { acabar(Estado::completo); }
    void interrumpir() { acabar(Estado::interrumpido); }

    // The next value, std::nullopt once all were taken after terminar(); CaminoInterrumpido as
    // soon as the transfer is interrupted, even with values left.
    std::optional<T> tomar()
    {
        std::unique_lock lock(m_mutex);
        m_llego.wait(lock, [this] { return m_estado != Estado::llegando || !m_valores.empty(); });
        if (m_estado == Estado::interrumpido)
            throw CaminoInterrumpido();
        if (m_valores.empty())
            return std::nullopt;
        T valor = std::move(m_valores.front());
        m_valores.pop_front();
        lock.unlock();
        m_salio.notify_one();
        return valor;
    }

private:
    enum class Estado { llegando, completo, interrumpido };

    void acabar(const Estado estado)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_estado != Estado::llegando && estado == Estado::completo)
                return;
            m_estado = estado;
            if (estado == Estado::interrumpido)
                m_valores.clear();
        }
        m_llego.notify_all();
        m_salio.notify_all();
    }

    std::size_t m_tope;
    std::mutex m_mutex;
    std::condition_variable m_llego;
    std::condition_variable m_salio;
    std::deque<T> m_valores;
    Estado m_estado = Estado::llegando;
};
