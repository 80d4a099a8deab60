#include "app/accessible_texts.h"

#include <array>

namespace app {
namespace {

struct TLampWords {
  TImageId lamp;
  const char* name;
  const char* description;
  // What each picture the lamp can show means, in TLamp's order: the
  // layout's, red, green, amber.
  std::array<const char*, 4> states;
};

// The link's lamp turns green when the port opens and red when it is lost;
// before either it shows the layout's picture, and no link has been made.
// The lamp of the messages blinks green and amber, one colour for each
// message the generator was sent whole, and turns red for a tick whose
// message could not be written. It never shows amber for the link.
constexpr TLampWords kLampWords[] = {
    {TImageId::arrow,
     "Link",
     "Green while the generator's port is open, red once it is lost",
     {"not connected", "not connected", "connected", "not connected"}},
    {TImageId::arrow2,
     "Sent",
     "Blinks green and amber, one colour for each message sent; red when a message failed",
     {"nothing sent yet", "message failed", "green", "amber"}},
};

const TLampWords* WordsOf(TImageId lamp) {
  for (const TLampWords& w : kLampWords) {
    if (w.lamp == lamp) return &w;
  }
  return nullptr;
}

}  // namespace

std::string SpokenFrequency(std::uint32_t hertz) {
  const std::string digits = std::to_string(hertz);
  std::string spoken;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) spoken += ' ';
    spoken += digits[i];
  }
  return spoken + " Hz";
}

std::string FieldDescription(std::string_view fieldText) { return SpokenFrequency(FrequencyFromField(fieldText)); }

std::string LampName(TImageId lamp, TLamp shown) {
  const TLampWords* w = WordsOf(lamp);
  if (!w) return {};
  return std::string(w->name) + ": " + w->states[static_cast<size_t>(shown)];
}

std::string LampDescription(TImageId lamp) {
  const TLampWords* w = WordsOf(lamp);
  return w ? w->description : "";
}

}  // namespace app
