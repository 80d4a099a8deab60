// The GUI thread's wait on Linux: the mailbox's condition is all it waits
// on; the toolkit's loop learns of new work through the wake hook.
#include "serial/main_thread_wait.h"

namespace comm::platform {

void PokeMainThreadWait() {}

bool WaitForMainThreadWork(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, bool, Deadline deadline,
                           const std::function<bool()>& ready) {
  return WaitOnMailbox(lock, cv, deadline, ready);
}

}  // namespace comm::platform
