#pragma once

#include <cstdint>

#include <QByteArray>

// Tests only: turns a valid document into a broken one, the way a hostile or broken server,
// a damaged file or a bad stored value would. Deterministic for a given seed.
//
// JSON documents get one to three changes of their tree (a value of another kind, null, huge
// or odd numbers, odd or invalid texts, values nested just under and far over the nesting
// limit, keys and elements removed or added, lists grown) and sometimes a change of their
// bytes (cut short, bytes changed, inserted, removed or repeated, invalid UTF-8), or are
// replaced whole by a document nested a hundred thousand levels deep. Binary documents get
// only byte changes.
//
//   JsonMutator mutator(42);
//   const QByteArray broken = mutator.mutate(R"({"uid":"p1","precio":10.5})");
class JsonMutator final
{
public:
    explicit JsonMutator(std::uint64_t seed) : m_state(seed) {}

    QByteArray mutate(const QByteArray &seedDocument);
    QByteArray mutateBytes(QByteArray document);

    // 0 .. bound-1
    std::uint64_t below(std::uint64_t bound);

    // `levels` arrays or objects (alternating with `mixed`) around `inner`, as text.
    static QByteArray nested(int levels, const QByteArray &inner, bool objects, bool mixed = false);

private:
    std::uint64_t next();

    std::uint64_t m_state;
};
