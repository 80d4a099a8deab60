// The GUI thread's hand-over on Windows (serial/main_thread.h), where it has
// to meet the system's own message delivery.
//
// A message another thread sends to one of our hidden windows reaches it only
// while the owning thread is inside a message call. So when the GUI thread
// waits (Close waiting for the event thread), it waits in one: pending sent
// messages are delivered there, and queued work wakes it through an event.
// And a GUI thread that sleeps in its message loop learns of new work from a
// posted message: InstallMessageLoopWake.
#pragma once

#include <chrono>

namespace comm::win32 {

// Wakes the GUI thread's wait (any thread).
void PokeMainThreadWait();

// GUI thread: delivers the messages other threads have sent to its windows
// and waits for the next one, a poke, or deadline. False when the deadline
// has passed.
bool WaitOnMainThread(std::chrono::steady_clock::time_point deadline);

// Calling thread (the GUI thread): a message-only window of its own, and a
// wake hook that posts it a message whose handling serves the hand-over. A
// program with its own message loop (GetMessage/DispatchMessage) installs it
// once; Remove takes hook and window away again.
bool InstallMessageLoopWake();
void RemoveMessageLoopWake();

}  // namespace comm::win32
