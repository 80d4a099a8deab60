// The generators the program can drive, one row each: the serial line a
// generator listens on and how a frequency becomes the bytes of one message.
// The link (TForm1::ConnectPort and Timer1Timer) takes everything that
// differs from one generator to another from its row, so a second kind of
// generator is one more row here and nothing else in the link.
#pragma once

#include <cstdint>
#include <string>

#include "serial/BCPorts.h"

namespace app {

// The port's five time-outs in the component's terms: milliseconds, and -1
// for the driver's MAXDWORD.
struct TLineTimeouts {
  int readInterval;
  int readTotalMultiplier;
  int readTotalConstant;
  int writeTotalMultiplier;
  int writeTotalConstant;
};

struct TGeneratorProtocol {
  TBaudRate baudRate;
  TByteSize byteSize;
  TParity parity;
  TStopBits stopBits;
  int inBufSize;
  int outBufSize;
  TLineTimeouts timeouts;
  // The bytes of the one message that sets the generator to hertz, which
  // is at most the field's 99999999.
  std::string (*message)(std::uint32_t hertz);
};

// The frequency as decimal ASCII digits, without sign, leading zeros or
// terminator: 7050000 -> "7050000", 0 -> "0".
std::string DecimalDigitsMessage(std::uint32_t hertz);

inline constexpr TGeneratorProtocol kGeneratorProtocols[] = {
    // The DDS generator the program was made for. It has no end-of-message
    // byte and tells one message from the next by the pause between them,
    // which the tick's 3000 ms give. A read takes at once what has arrived
    // (the program reads only what the port says is there); a write that
    // the generator stops taking gives up after 100 ms a byte and 1000 ms
    // more, 1800 ms for eight digits.
    {br19200, bs8, paNone, sb1, 1024, 1024, {-1, 0, 0, 100, 1000}, &DecimalDigitsMessage},
};

// The generator the program drives.
inline constexpr const TGeneratorProtocol& kDdsGenerator = kGeneratorProtocols[0];

// Gives port the line of protocol: rate, frame, buffer sizes, time-outs. A
// closed port only keeps them, and its Open hands them to the driver.
void SetUpLine(TBComPort& port, const TGeneratorProtocol& protocol);

}  // namespace app
