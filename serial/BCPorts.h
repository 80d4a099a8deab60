// Placeholder until the serial component lands.
#pragma once

class TBComPort {
 public:
  explicit TBComPort(void* owner = nullptr) { (void)owner; }
  virtual ~TBComPort() = default;
  bool Close() { return true; }
};
