#pragma once

// The threads that read for the interface in the background. On a busy machine (a backup, an
// antivirus scan, a build) every runnable thread takes its turn on the cores: a whole read of a
// large table on as many threads as there are cores, at the interface's priority, keeps its event
// loop waiting for a core. So no more background threads run at once than leaves a core for the
// interface, and the threads of a bulk read run at a lower priority.
namespace background_threads {

// How many threads a background job may run side by side: one core short of the machine's.
int spareCores();

// Lowers the calling thread's priority, for good: for a thread made for one bulk read (a thread
// of a pool takes interactive jobs later, and a lowered priority cannot be raised again).
void lowerPriority();

// Once, at the start of the program: the shared pool of background jobs keeps a core free for
// the interface.
void configureSharedPool();

} // namespace background_threads
