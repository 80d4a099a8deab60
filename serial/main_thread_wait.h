// How the GUI thread waits for its hand-over (serial/main_thread.h) on this
// platform: one definition per system, serial/linux and serial/win32, picked
// by serial/CMakeLists.txt. For serial/main_thread.cpp only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace comm::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Wakes a GUI thread that waits in the platform's own way; every waiter also
// watches the mailbox's condition. Any thread.
void PokeMainThreadWait();

// Waits until ready() holds (checked with lock held), a poke, or deadline
// (Deadline::max(): none); serve says the caller is the GUI thread. lock is
// held on entry and on return. False when the deadline has passed.
bool WaitForMainThreadWork(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, bool serve,
                           Deadline deadline, const std::function<bool()>& ready);

// The wait on the mailbox's condition alone.
inline bool WaitOnMailbox(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Deadline deadline,
                          const std::function<bool()>& ready) {
  if (deadline == Deadline::max()) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_until(lock, deadline, ready);
}

}  // namespace comm::platform
