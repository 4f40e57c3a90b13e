#pragma once

class QThreadPool;

// The product pull's own threads, at the interface's priority: the first pull is what a new
// device's user waits for before selling, not background work, and a thread of the background
// pool gets a tenth of a core beside a busy machine's programs. One pull runs on two threads (it
// reads the answer on one and stores on the other), so the interface keeps the other cores.
namespace hilo_del_pull {

// Where a pull's storing runs; its reading runs on a thread it starts from there. Owned by the
// application, whose end waits for it. Call from the interface's thread: the threads it makes
// inherit its priority.
QThreadPool *pool();

// The name each of a pull's threads goes by in the system's thread lists.
inline constexpr char kNombre[] = "pull productos";

// Names the calling thread so (Linux: what `top -H` and /proc show).
void nombrarHilo();

} // namespace hilo_del_pull
