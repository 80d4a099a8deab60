// The presence test: does COM port n exist on the system now?
//
// It asks the setup layer for every present interface of the COM-port class,
// reads each device's display name ("USB Serial Port (COM5)"), takes the port
// number out of the name and compares. It keeps no state between calls: the
// setup library is loaded at the start of every test and released at its end.
// GUI thread only.
#pragma once

#include <array>
#include <string_view>

#include "serial/setup_api.h"

// A display name of at most 256 characters and its terminating zero byte.
inline constexpr std::size_t kDeviceNameSize = 257;
using TDeviceName = std::array<char, kDeviceNameSize>;

inline constexpr const char* kUnknownDeviceName = "<Unknown Device>";

// True when at least one present COM-port interface carries a display name
// whose port number is PortNumber; false otherwise and whenever the
// interfaces cannot be listed.
bool ComPortPresent(int PortNumber);

// The device's display name: its friendly name, else its description, its
// class, its class GUID, else "<Unknown Device>".
void GetDeviceName(setup::HDEVINFO DeviceInfoSet, setup::SP_DEVINFO_DATA* DeviceInfoData, TDeviceName& Name);

// One registry property of the device into Name; true when the read succeeded,
// even when the text it read is empty.
bool ReadDeviceProperty(setup::HDEVINFO DeviceInfoSet, setup::SP_DEVINFO_DATA* DeviceInfoData, setup::DWORD Property,
                        TDeviceName& Name);

// The use-counted load of the setup library and its five entry points.
// False (and nothing left loaded) when the library or an entry point is missing.
bool AcquireSetupLibrary();
void ReleaseSetupLibrary();
// 0 between tests.
int SetupLibraryUseCount();

// The highest port number a display name can carry back to the presence
// test: PortNumberOfName reads three digits.
inline constexpr int kHighestNamedPort = 999;

// The port number a display name carries: the text after the first "COM"
// (capitals only), at most four characters, the last of them dropped, read as
// an integer; -1 when that is no integer. "USB Serial Port (COM5)" gives 5.
int PortNumberOfName(std::string_view name);

// The whole text as an integer: leading blanks, an optional sign, then decimal
// digits, or hexadecimal ones after "$", "x", "X", "0x" or "0X". Anything else
// anywhere, an empty text, or a value outside 32 bits gives fallback.
int ReadInteger(std::string_view text, int fallback);
