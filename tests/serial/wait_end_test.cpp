// A driver may end the event thread's wait request after the SetCommMask(0)
// that asks it to, as Windows and Wine both may: the request block and the
// mask it writes live on the event thread's stack, so the thread must not
// let them go (close the request's event and return) before that end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "serial/BCPorts.h"
#include "tests/serial/fake_comm.h"
#include "tests/serial/forwarding_comm.h"

using namespace comm;

namespace {

// The recording layer, except that the end of a pending wait request that
// SetCommMask(0) asks for comes 30 ms later, from another thread.
class LateEndingDriver final : public fake::ForwardingComm {
 public:
  ~LateEndingDriver() override {
    if (ender_.joinable()) ender_.join();
  }
  fake::FakeComm fake;
  std::atomic<bool> requestEnded{false};
  std::atomic<bool> freedTooEarly{false};

  BOOL SetCommMask(HANDLE h, DWORD mask) override {
    if (mask != 0 || !pending_) return fake.SetCommMask(h, mask);
    pending_ = false;
    ender_ = std::thread([this, h] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      requestEnded = true;
      fake.SetCommMask(h, 0);
    });
    return 1;
  }
  BOOL WaitCommEvent(HANDLE h, DWORD* mask, OVERLAPPED* ov) override {
    BOOL ok = fake.WaitCommEvent(h, mask, ov);
    if (!ok && fake.GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      requestEvent_ = ov->hEvent;
    }
    return ok;
  }
  BOOL CloseHandle(HANDLE h) override {
    if (h == requestEvent_ && !requestEnded) freedTooEarly = true;
    return fake.CloseHandle(h);
  }

 protected:
  ICommApi& Inner() override { return fake; }

 private:
  std::atomic<bool> pending_{false};
  std::atomic<HANDLE> requestEvent_{nullptr};
  std::thread ender_;
};

TEST(EventThreadEnd, WaitRequestThatEndsLateIsWaitedFor) {
  LateEndingDriver driver;
  fake::ScopedCommApi scoped(&driver);
  TBComPort p;
  p.SetSyncMethod(smNone);
  ASSERT_TRUE(p.Open());
  for (int i = 0; i < 5000 && driver.fake.WaitRequests() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(driver.fake.WaitRequests(), 1);
  EXPECT_TRUE(p.Close());
  EXPECT_TRUE(driver.requestEnded);
  EXPECT_FALSE(driver.freedTooEarly) << "the request's event was closed while the driver still owned the request";
  EXPECT_EQ(driver.fake.OpenEvents(), 0);
}

}  // namespace
