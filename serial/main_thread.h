// Hand-over to the GUI thread, without any GUI toolkit.
//
// The event thread of a port delivers its events on the GUI thread and waits
// until they are handled (Synchronize); hidden windows receive the messages
// sent to them on the same thread. Work for the GUI thread goes into one
// queue; the toolkit learns that there is work through the wake hook and then
// calls ServeMainThread() from its own event loop. A GUI thread that waits for
// an event thread to end (Close) serves the queue while it waits, so a batch
// being delivered runs to its end instead of locking both threads.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace comm {

// The calling thread becomes the GUI thread. Without a call, the GUI thread is
// the one that ran the program's static initialisation, that is, main().
void SetMainThread();
bool IsMainThread();

// Called from any thread, without locks held, whenever work comes into the
// GUI thread's empty queue (work added to a queue that holds some already is
// served by the ServeMainThread() on its way). Each window installs one that
// queues ServeMainThread() on its loop: the Qt one directly, the Win32 one
// through comm::win32::InstallMessageLoopWake. An empty hook removes it.
void SetWakeMainThreadHook(std::function<void()> hook);

// GUI thread: runs the pending Synchronize calls and delivers the messages sent
// to its hidden windows. Does nothing on any other thread.
void ServeMainThread();

// Event thread: runs method on the GUI thread and waits for its end; an
// exception thrown there is rethrown here. On the GUI thread it runs at once.
void Synchronize(std::function<void()> method);

// Queues task for the GUI thread and wakes it; the task must not throw.
void PostToMainThread(std::function<void()> task);

// GUI thread: serves the queue until done() holds, or until timeout has run
// out (true when done() held). done() is checked whenever work was served or
// WakeMainThreadWaiters() was called. On any other thread it only waits.
bool WaitServing(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
// Makes a waiting WaitServing look at its condition again.
void WakeMainThreadWaiters();

// The application object's error handler (the standard error box). Errors of
// the hidden-window delivery go here; each window installs one that calls
// TForm1::ShowException. Without one the error is dropped.
void SetApplicationErrorHandler(std::function<void(const std::exception&)> handler);
void HandleApplicationException(const std::exception& e);

}  // namespace comm
