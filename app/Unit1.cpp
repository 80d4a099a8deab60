#include "app/Unit1.h"

#include <algorithm>
#include <exception>

#include "app/cp1251.h"
#include "app/file_io.h"
#include "app/generator_protocol.h"
#include "app/pictures.h"
#include "serial/BCPorts.h"
#include "serial/presence.h"
#include "tray/to_tray.h"

namespace app {
namespace {

class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr const char* kConnectedText = "DDS connected in USB";
constexpr const char* kNotConnectedText = "DDS not connect in USB";
constexpr int kRedLamp = 0;
constexpr int kGreenLamp = 1;
constexpr int kAmberLamp = 3;
// The indicator of each colour a lamp shows, by TLamp; none for the layout's.
constexpr int kLampIndicators[] = {-1, kRedLamp, kGreenLamp, kAmberLamp};

}  // namespace

int TimerPortNumber(std::string_view name) {
  if (name.size() <= 3) return 1;
  std::string_view digits = name.substr(3);
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
    if (n > 0x7FFFFFFF) return 1;
  }
  return static_cast<int>(n);
}

std::uint32_t FrequencyFromField(std::string_view fieldText) {
  std::uint32_t hertz = 0;
  bool digits = false;
  for (char c : fieldText) {
    if (c == '.') continue;
    if (c == ' ') c = '0';
    // Only plain decimal digits count as a number: a sign or a letter from an
    // edited settings file must never reach the generator.
    if (c < '0' || c > '9') return kDefaultFrequency;
    hertz = hertz * 10 + static_cast<std::uint32_t>(c - '0');
    if (hertz > kFrequencyMax) return kDefaultFrequency;
    digits = true;
  }
  return digits ? hertz : kDefaultFrequency;
}

std::string FieldTextFromHertz(std::uint32_t hertz) {
  std::string field = "  .   .   ";
  // The places from the last on; the two separators keep their places.
  for (size_t i = field.size(); i-- > 0;) {
    if (field[i] == '.') continue;
    const auto digit = static_cast<char>(hertz % 10);
    hertz /= 10;
    if (digit != 0) field[i] = static_cast<char>('0' + digit);
  }
  return field;
}

std::string ApplicationTitle(std::string_view path) {
  auto slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  std::string title(name);
  for (size_t i = 1; i < title.size(); ++i) {
    title[i] = static_cast<char>(LowerCp1251(static_cast<unsigned char>(title[i])));
  }
  return title;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

TForm1::TForm1(IFormView& view, std::string settingsFolder)
    : PresenceTest([](int portNumber) { return ComPortPresent(portNumber); }),
      Clock([] { return TSendClock::now(); }),
      view_(view),
      givenSettingsFolder_(std::move(settingsFolder)),
      protocol_(kDdsGenerator) {
  ed.OnChange = [this] {
    view_.FieldChanged();
    edChange();
  };
  ed.OnBeep = [this] { view_.Beep(); };
  ed.OnFocusBack = [this] { view_.FocusField(); };
}

TForm1::~TForm1() = default;

std::string ErrorMessage(const std::exception& e) {
  if (dynamic_cast<const EFileError*>(&e)) return e.what();
  return Utf8FromCp1251(e.what());
}

void TForm1::ShowException(const std::string& message) { ShowErrorMessage(Utf8FromCp1251(message)); }

void TForm1::ShowErrorMessage(const std::string& message) {
  // A condition that keeps failing (a dead port at every tick) would
  // otherwise stack a box per tick behind the one the user has not read yet.
  if (errorBox_) return;
  // The title is the program's text, from the file name as the system has it.
  const std::string caption = Utf8FromCp1251(ApplicationTitle(Cp1251FromUtf8(ExecutablePath())));
  errorBox_ = TErrorBox{caption, ErrorBoxText(message)};
  view_.Post([this] { ShowQueuedErrorBox(); });
}

void TForm1::ShowQueuedErrorBox() {
  if (!errorBox_ || errorBox_->open) return;
  errorBox_->open = true;
  // The box's own loop runs the ticks and the port's events while it is
  // open; an error among them finds errorBox_ set and is not shown.
  view_.ShowErrorBox(errorBox_->caption, errorBox_->text);
  errorBox_.reset();
}

std::optional<std::string> TForm1::Dispatch(const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return std::nullopt;
  } catch (const std::exception& e) {
    message = ErrorMessage(e);
  } catch (...) {
    message = "Unknown error";
  }
  ShowErrorMessage(message);
  return message;
}

void TForm1::FormCreate() {
  Dispatch([this] {
    view_.SetDoubleBuffered();
    settingsPath_ = (givenSettingsFolder_.empty() ? SettingsFolder() : givenSettingsFolder_) + "settings.ini";
    // A save killed before its rename left its temporary file; start-up may
    // have nothing to save, so it clears it here.
    RemoveLeftoverTemporary(settingsPath_);
    if (!FileExists(settingsPath_)) CreateDefaultSettings(settingsPath_);
    settings_ = std::make_unique<TSettings>(LoadSettings(settingsPath_));
    for (int i = 0; i < kIndicatorCount; ++i) {
      auto data = view_.LoadResource(i + 1);
      if (!data) throw EResNotFound("Resource " + std::to_string(i + 1) + " not found");
      indicators_[static_cast<size_t>(i)] = DecodeIndicator(*data);
    }
    SetWindowShape(clMaroon);
    // The field's separator is "." whatever the locale says: the model has
    // no other, so there is nothing to switch here.
    view_.SetLcomText(settings_->Value("COM"));
    try {
      lcomChange();
    } catch (const EFileError& e) {
      // The save of the port's entry failed (a read-only file, a folder the
      // user may not write, a full disk). That must not stop the program's
      // job: the box says so, and start-up goes on to load the frequency and
      // start the timer. The list keeps the values; the next save that
      // succeeds writes them.
      ShowErrorMessage(e.what());
    }
    ed.SetText(settings_->Value("F"));
    frequency_ = FrequencyFromField(ed.Text());
    view_.SetTimerEnabled(true);
    startupDone_ = true;
    view_.PostFieldClick();
    ed.SetCaret(1);
    view_.FieldChanged();
  });
}

void TForm1::FormDestroy() {
  Dispatch([this] {
    // First, while the window still exists: the shell asks the icon's window
    // while it removes the icon, and an icon left behind stays in the
    // notification area as a dead one until the pointer passes over it.
    tray::RemoveTrayIcon();
    view_.SetTimerEnabled(false);
    if (portObjectFlag_) FreePort();
    settings_.reset();
    for (auto& b : indicators_) b = TBitmap{};
  });
  // The window is going and its loop may never run again: a box the end
  // raised (or one still queued) opens now, with nothing left to hold up.
  ShowQueuedErrorBox();
}

void TForm1::StoreAndSave(const std::string& key, const std::string& value) {
  settings_->Store(key, value);
  SaveSettings(settingsPath_, *settings_);
}

void TForm1::edChange() {
  if (!startupDone_) return;
  // What the field shows is what the next tick sends, whether or not the file
  // can take it; a failed save is reported after that.
  frequency_ = FrequencyFromField(ed.Text());
  StoreAndSave("F", ed.Text());
}

TSetResult TForm1::SetFrequency(std::int64_t hertz) {
  if (hertz < 0 || hertz > kFrequencyMax) return {TSetOutcome::OutOfRange, {}};
  const auto wanted = static_cast<std::uint32_t>(hertz);
  const std::optional<std::string> error = Dispatch([&] {
    const std::string shownBefore = ed.ShownText();
    ed.SetText(FieldTextFromHertz(wanted));
    // The field showed this value already, and the save of that change may
    // have failed; a file that holds the value is not rewritten.
    if (ed.ShownText() == shownBefore) edChange();
  });
  // edChange renews the frequency before it saves, and only once start-up
  // is done.
  const bool taken = startupDone_ && frequency_ == wanted;
  if (error) return {taken ? TSetOutcome::TakenNotSaved : TSetOutcome::Failed, *error};
  return {taken ? TSetOutcome::Taken : TSetOutcome::NotStarted, {}};
}

TFormState TForm1::State() const { return {frequency_, view_.LcomText(), linkReady_ && portObjectFlag_}; }

void TForm1::BringToFront() { view_.BringToFront(); }

namespace {

// What a blank, a separator or the end count as, read as a digit.
int WheelDigit(char c, int otherwise) {
  if (c >= '0' && c <= '9') return c - '0';
  return c == ' ' ? 0 : otherwise;
}

// Keep the first two places at or below 62 when they start there; applied
// in this order, each to what the one before left.
struct TWheelLimit {
  int index;
  int highest;
  bool (*applies)(std::string_view fieldText);
};
constexpr TWheelLimit kWheelLimits[] = {
    {0, 6, [](std::string_view) { return true; }},
    {1, 2, [](std::string_view t) { return !t.empty() && t[0] == '6'; }},
    {0, 5, [](std::string_view t) { return t.size() > 1 && WheelDigit(t[1], 0) > 2; }},
};

}  // namespace

std::string WheelStepText(std::string_view fieldText, int index, int wheelDelta) {
  const auto at = static_cast<size_t>(index);
  int d = at < fieldText.size() ? WheelDigit(fieldText[at], 1) : 1;
  d += wheelDelta > 0 ? 1 : -1;
  d = std::clamp(d, 0, 9);
  for (const TWheelLimit& limit : kWheelLimits) {
    if (index == limit.index && d > limit.highest && limit.applies(fieldText)) d = limit.highest;
  }
  std::string text(fieldText.substr(0, std::min(at, fieldText.size())));
  text += static_cast<char>('0' + d);
  if (at < fieldText.size()) text += fieldText.substr(at + 1);
  return text;
}

void TForm1::FormMouseWheel(int wheelDelta) {
  const int index = ed.IndexAtCaret();
  if (index < 0) return;
  ed.SetText(WheelStepText(ed.Text(), index, wheelDelta));
  ed.SetCaret(index);
}

void TForm1::ConnectPort(const std::string& name) {
  if (portObjectFlag_) FreePort();
  port_ = std::make_unique<TBComPort>(nullptr);
  port_->OnRxChar = [this](TObject* sender, int count) { PortRxChar(sender, count); };
  SetUpLine(*port_, protocol_);
  port_->SetPort(name);
  portObjectFlag_ = true;
  try {
    // An open that reports failure without raising must not count as a link:
    // the timer would then write to a closed port at every tick.
    if (!port_->Open()) throw std::runtime_error("port not open");
    linkReady_ = true;
    view_.SetStatusText(kConnectedText);
    ShowLamp(TImageId::arrow, TLamp::green);
    port_->ClearBuffer(true, true);
  } catch (...) {
    // A missing or busy port is the normal case here: the timer reports the
    // port's absence, and a busy one waits for the next pick or replug.
    linkReady_ = false;
  }
}

void TForm1::lcomChange() {
  const std::string text = view_.LcomText();
  ConnectPort(text);
  // After a start-up that failed before the settings were read there is no
  // list to store into; the pick still connects.
  if (settings_) StoreAndSave("COM", text);
}

void TForm1::lcomPick() {
  Dispatch([this] { lcomChange(); });
  Dispatch([this] { lcomChange(); });
}

void TForm1::Timer1Timer() {
  const TSendClock::time_point now = Clock();
  // The next tick comes one period from this one, however late this one
  // came: a timer keeps its own schedule, and after a tick held up across
  // its due time it would send again a moment later.
  view_.RestartTimer();
  const std::string name = view_.LcomText();
  const bool present = PresenceTest(TimerPortNumber(name));
  if (portObjectFlag_ && !present) LosePort();
  if (!portObjectFlag_ && present) ConnectPort(name);
  if (linkReady_ && portObjectFlag_ && present) {
    // A tick too soon after the last send (a timer firing early, two ticks
    // delivered at once) would run its message into that one: it waits for
    // the next tick.
    if (!cadence_.MaySend(now, std::chrono::milliseconds(view_.TimerInterval()))) return;
    cadence_.Sent(now);
    const std::string message = protocol_.message(frequency_);
    int written = 0;
    try {
      written = port_->WriteStr(message);
    } catch (...) {
      // A write that fails outright means the device behind the port object
      // is dead, most often a cable pulled and put back within one tick: the
      // presence test sees the port, so without this the timer would write
      // into the dead object, and show the error, at every tick from now on.
      LosePort();
      throw;
    }
    // A device that stops taking data lets the write run into its time-out
    // with part of the message, or none of it, sent. That is no message: the
    // lamp says so for this tick, and the blinking goes on from where it was
    // at the next whole one. The link stays; the next tick sends again.
    if (written != static_cast<int>(message.size())) {
      ShowLamp(TImageId::arrow2, TLamp::red);
      return;
    }
    blinkPhase_ = !blinkPhase_;
    ShowLamp(TImageId::arrow2, blinkPhase_ ? TLamp::green : TLamp::amber);
  }
}

void TForm1::LosePort() {
  view_.SetStatusText(kNotConnectedText);
  ShowLamp(TImageId::arrow, TLamp::red);
  try {
    FreePort();
  } catch (...) {
    // The device has gone already: a close that fails on it has nothing to
    // say that the status text and the red lamp do not say, and the object
    // is freed all the same.
  }
}

void TForm1::ShowLamp(TImageId lamp, TLamp shown) {
  // Kept before the picture goes up: a window that tells of the lamp when
  // it changes reads the new state.
  lamps_[static_cast<size_t>(lamp)] = shown;
  view_.ShowPicture(lamp, indicators_[static_cast<size_t>(kLampIndicators[static_cast<size_t>(shown)])]);
}

void TForm1::FreePort() {
  portObjectFlag_ = false;
  std::unique_ptr<TBComPort> gone = std::move(port_);
  gone->Close();
}

void TForm1::PortRxChar(TObject* Sender, int Count) {
  (void)Sender;
  if (!port_) return;
  std::string scratch;
  port_->ReadStr(scratch, Count);
}

void TForm1::SetWindowShape(TColor keyColour) {
  view_.SetWindowRegion(RegionFromBitmap(view_.BackgroundPicture(), keyColour));
}

void TForm1::FormMouseDown(int x, int y) {
  dragLeft_ = view_.Left();
  dragTop_ = view_.Top();
  view_.ClientToScreen(x, y);
  dragX_ = x;
  dragY_ = y;
}

void TForm1::FormMouseMove(TShiftState shift, int x, int y) {
  if (shift != ssLeft) return;
  view_.ClientToScreen(x, y);
  view_.SetBounds(dragLeft_ + (x - dragX_), dragTop_ + (y - dragY_));
}

void TForm1::Image1MouseDown() { view_.SetImageTop(TImageId::Image1, view_.ImageTop(TImageId::Image1) + 1); }

void TForm1::Image1MouseUp() {
  view_.SetImageTop(TImageId::Image1, view_.ImageTop(TImageId::Image1) - 1);
  view_.CloseWindow();
}

void TForm1::Close1Click() { view_.CloseWindow(); }

void TForm1::About1Click() {
  tray::SetMainWindowHandle(view_.WindowHandle());
  tray::ShowTrayIcon(kTrayTip);
  tray::ShowBalloon(kAboutText, kAboutTitle);
}

}  // namespace app
