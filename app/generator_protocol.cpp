#include "app/generator_protocol.h"

namespace app {

std::string DecimalDigitsMessage(std::uint32_t hertz) { return std::to_string(hertz); }

void SetUpLine(TBComPort& port, const TGeneratorProtocol& protocol) {
  port.SetBaudRate(protocol.baudRate);
  port.SetStopBits(protocol.stopBits);
  port.SetByteSize(protocol.byteSize);
  port.SetParity(protocol.parity);
  port.SetInBufSize(protocol.inBufSize);
  port.SetOutBufSize(protocol.outBufSize);
  const TLineTimeouts& t = protocol.timeouts;
  TComTimeouts& timeouts = port.Timeouts();
  timeouts.SetReadInterval(t.readInterval);
  timeouts.SetReadTotalMultiplier(t.readTotalMultiplier);
  timeouts.SetReadTotalConstant(t.readTotalConstant);
  timeouts.SetWriteTotalMultiplier(t.writeTotalMultiplier);
  timeouts.SetWriteTotalConstant(t.writeTotalConstant);
}

}  // namespace app
