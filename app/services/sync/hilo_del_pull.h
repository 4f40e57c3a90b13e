#pragma once

// The product pull runs on background_threads::waitedPool() (its storing) and on a thread it
// starts from there (its reading); both go by one name in the system's thread lists.
namespace hilo_del_pull {

inline constexpr char kNombre[] = "pull productos";

// Names the calling thread so (Linux: what `top -H` and /proc show).
void nombrarHilo();

} // namespace hilo_del_pull
