#pragma once
// The last guard of the exit: once it has begun, the process ends within the limit,
// whatever still runs.
//
// The shut-down's own steps are bounded (the services' disposal, ExitController), and
// the workers they leave are not waited for. What follows them is not all ours to bound:
// the destructors, and the toolkit's own end, which waits for every task of Qt's global
// thread pool, and a process exit that waits for the dynamic loader's lock. A thread of
// its own waits out the limit and then ends the process at once with status 1, after a
// line on standard error (the log is shut down by then); a process that ends sooner ends
// as usual.
//
// The first call starts the wait; later calls change nothing. Any thread.

#include <chrono>

inline constexpr std::chrono::milliseconds kExitLimit{6000};

void endProcessWithin(std::chrono::milliseconds limit);
