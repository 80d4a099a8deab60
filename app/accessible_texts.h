// What a screen reader reads of the window: each control's name and
// description, and the words for what the lamps show. Both front ends hand
// these texts to their system's accessibility interface (AT-SPI through Qt,
// MSAA on Windows), so a blind user hears the same on either. Windows-1251,
// as every text of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/Unit1.h"

namespace app {

// The frequency field: named for what it holds; its text is the one it
// shows ("07.050.000"), its description the frequency read out.
inline constexpr char kFieldName[] = "Frequency";
// The close picture, a push button.
inline constexpr char kCloseName[] = "Close";
inline constexpr char kCloseDescription[] = "Closes ddsdial";

// A frequency as a person reads it: its digits in groups of three from the
// right, a space between, then the unit. 7050000 -> "7 050 000 Hz".
std::string SpokenFrequency(std::uint32_t hertz);

// The field's description: the frequency its text holds, as
// SpokenFrequency reads it.
std::string FieldDescription(std::string_view fieldText);

// A lamp's name, with what it shows: "Link: connected", "Sent: amber".
// arrow is the link's lamp, arrow2 the lamp of the messages sent.
std::string LampName(TImageId lamp, TLamp shown);
// What a lamp tells, the same whatever it shows now.
std::string LampDescription(TImageId lamp);

}  // namespace app
