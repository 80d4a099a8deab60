// TForm1: the program's one window, its program-wide state and every handler.
// It reaches its controls only through IFormView, so the same logic runs under
// the Qt window, the Win32 window and the tests' fake view.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bitmap.h"
#include "app/mask_edit.h"
#include "app/send_cadence.h"
#include "app/settings.h"
#include "app/view.h"

class TBComPort;
class TObject;

namespace app {

struct TGeneratorProtocol;

// Mouse buttons and keys held, as the platform reports them with an event.
enum TShiftFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
};
using TShiftState = unsigned;

inline constexpr TColor clMaroon = 0x000080;
// The frequency until start-up loads the stored one, and that of a field
// whose digits are no number.
inline constexpr std::uint32_t kDefaultFrequency = 3000000;
// The highest frequency the field holds in its eight places.
inline constexpr std::uint32_t kFrequencyMax = 99999999;
inline constexpr int kIndicatorCount = 13;
// Which picture a lamp shows: the layout's, until TForm1 shows one of the
// indicators in it.
enum class TLamp { layout, red, green, amber };

// The About notice: four lines of features (Windows-1251, 0x95 bullets) and
// its title, one line that fits the balloon's 63 characters.
inline constexpr char kAboutText[] =
    "\x95 Support realtime set frequence\n"
    "\x95 Auto reinit COM port\n"
    "-----------------------------------------------------\n"
    "Developer: Morvane";
inline constexpr char kAboutTitle[] = "ddsdial: frequency dial for the DDS generator";
inline constexpr char kTrayTip[] = "DDS";
// The main window's title on every system: the program's name, whatever its
// executable is called. The window has no caption to show it in; window
// lists, the task bar and the window manager read it.
inline constexpr char kWindowTitle[] = "ddsdial";

// What became of a frequency a control channel set.
enum class TSetOutcome {
  Taken,          // the field shows it, settings.ini holds it, the next tick sends it
  TakenNotSaved,  // the field shows it and the next tick sends it; the save failed
  NotStarted,     // start-up did not finish, so the window takes no frequency
  OutOfRange,     // below 0 or above kFrequencyMax: nothing changed
  Failed,         // an error came before the value was taken: nothing is sent
};
struct TSetResult {
  TSetOutcome outcome = TSetOutcome::Failed;
  // TakenNotSaved and Failed: the message of the error the box shows.
  std::string error;
};

// The window as a control channel reports it.
struct TFormState {
  std::uint32_t frequency = kDefaultFrequency;  // hertz, the one the next tick sends
  std::string port;                             // the port list's text, in Windows-1251
  bool linkUp = false;                          // the port is open and the link ready
};

class TForm1 {
 public:
  // settingsFolder: the folder of settings.ini, ending in a separator; empty
  // means the program's own (SettingsFolder(), app/file_io.h).
  explicit TForm1(IFormView& view, std::string settingsFolder = {});
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Window life cycle. FormCreate reports an error in the error box and ends
  // there, except for a failed save of the settings file, which does not stop
  // the program's job; the window opens all the same.
  void FormCreate();
  void FormDestroy();

  // Runs one event handler as the platform does: an error that escapes it is
  // shown in the standard error box (see ShowException) and the program goes
  // on. Gives the error's message as the box has it (ErrorMessage); nothing
  // when the handler ran to its end.
  std::optional<std::string> Dispatch(const std::function<void()>& handler);

  // Frequency field.
  void edChange();
  void FormMouseWheel(int wheelDelta);

  // Link supervision.
  void ConnectPort(const std::string& name);
  // Every event of the port list: its click and its change, and start-up.
  void lcomChange();
  // A pick from the port list (mouse or arrow keys, the same entry again
  // included) raises the list's click event and then its change event, so
  // lcomChange runs twice, each run through Dispatch: an error of the first
  // does not keep the second from running. An edit of the typed text is a
  // change alone.
  void lcomPick();
  void Timer1Timer();
  void PortRxChar(TObject* Sender, int Count);
  // The presence test the timer asks; tests put their own answer here.
  std::function<bool(int PortNumber)> PresenceTest;
  // The clock the timer's sends are timed by (app/send_cadence.h); tests put
  // their own here.
  std::function<TSendClock::time_point()> Clock;

  // The one way in for every control channel (a script's --set and --get, a
  // rig-control client): what they may do to the window and see of it,
  // whatever their protocol. Called on the GUI thread.
  //
  // Sets the frequency by the program's own rules: the field is given its
  // text as the program sets a text (fitted, the caret left where it is),
  // edChange renews the frequency and saves it, and an error is shown in
  // the error box as every handler's. A value the field shows already is
  // stored and saved once more: the caller asks for it to be kept.
  TSetResult SetFrequency(std::int64_t hertz);
  // What the window holds now.
  TFormState State() const;
  // Brings the window to the front: shown, above the others and active, as
  // a second start of the program asks of the window already running.
  void BringToFront();

  // Shape, dragging, close picture, menu.
  void SetWindowShape(TColor keyColour);
  void FormMouseDown(int x, int y);
  void FormMouseMove(TShiftState shift, int x, int y);
  void Image1MouseDown();
  void Image1MouseUp();
  void Close1Click();
  void About1Click();

  // The standard error box: message (the program's Windows-1251 text) with
  // the full-stop rule, captioned with the application title. It is queued,
  // not opened here: it opens once the handler that raised the error has
  // returned, so a tick never waits for the box's OK and the supervision
  // goes on while the box is open. One box at a time: while one is open or
  // queued, further errors are not shown.
  void ShowException(const std::string& message);

  // Program-wide state, read by the window and by tests.
  TMaskEdit ed;
  const std::string& SettingsPath() const { return settingsPath_; }
  const TSettings* Settings() const { return settings_.get(); }
  // The frequency in hertz the field holds, the one the next tick sends.
  std::uint32_t Frequency() const { return frequency_; }
  bool StartupDone() const { return startupDone_; }
  bool PortObjectFlag() const { return portObjectFlag_; }
  bool LinkReady() const { return linkReady_; }
  TBComPort* Port() const { return port_.get(); }
  const TBitmap& Indicator(int i) const { return indicators_[static_cast<size_t>(i)]; }
  // What a lamp, arrow or arrow2, shows now.
  TLamp Lamp(TImageId lamp) const { return lamps_[static_cast<size_t>(lamp)]; }

 private:
  // Opens the queued error box, if there is one and none is open.
  void ShowQueuedErrorBox();
  // Queues the box for a message already in the box's UTF-8.
  void ShowErrorMessage(const std::string& message);
  // Stores value under key and saves the file; throws when the save fails.
  void StoreAndSave(const std::string& key, const std::string& value);
  // The timer's disconnect: shows the loss and frees the port object.
  void LosePort();
  // Closes and frees the port object. port_ is empty before the object goes,
  // so a received-data event served while it closes finds no port to read
  // from; the port-object flag is false from then on, whether or not the
  // close raises.
  void FreePort();
  // Shows a lamp's indicator of that colour and keeps which it is.
  void ShowLamp(TImageId lamp, TLamp shown);

  IFormView& view_;
  std::string givenSettingsFolder_;
  std::string settingsPath_;
  std::unique_ptr<TSettings> settings_;
  // The generator on the port: its line and its message.
  const TGeneratorProtocol& protocol_;
  std::uint32_t frequency_ = kDefaultFrequency;
  bool startupDone_ = false;
  bool portObjectFlag_ = false;
  bool linkReady_ = false;
  bool blinkPhase_ = false;
  TSendCadence cadence_;
  std::unique_ptr<TBComPort> port_;
  std::array<TBitmap, kIndicatorCount> indicators_{};
  // By TImageId; the close picture's stays the layout's.
  std::array<TLamp, 3> lamps_{};
  struct TErrorBox {
    std::string caption;
    std::string text;
    bool open = false;
  };
  // The box queued or open; empty when there is none.
  std::optional<TErrorBox> errorBox_;
  // Drag origin: window left/top and pointer in screen coordinates.
  int dragLeft_ = 0, dragTop_ = 0, dragX_ = 0, dragY_ = 0;
};

// The frequency of a field text: its digits, a blank as 0, read as hertz;
// kDefaultFrequency when they are no number, or one above kFrequencyMax.
std::uint32_t FrequencyFromField(std::string_view fieldText);

// The ten-character field text of a frequency, zero digits as blanks, as a
// control channel's frequency is written into the field: 7050000 ->
// " 7. 5 .   " (the field shows 07.050.000). Of a frequency above
// kFrequencyMax only the eight lowest places are written.
std::string FieldTextFromHertz(std::uint32_t hertz);

// The port number the timer asks about: the name's characters from the fourth
// on read as a decimal number; 1 when they are none or no number.
int TimerPortNumber(std::string_view name);

// The text one wheel step gives the field: the digit at index (0..10) of the
// ten-character field text one up or down, within the limits that keep the
// first two places at or below 62.
std::string WheelStepText(std::string_view fieldText, int index, int wheelDelta);

// The platform's default application title: the executable's file name
// without folder and extension, every letter after the first in lower case
// by the code page's own case table (app/cp1251.h).
std::string ApplicationTitle(std::string_view executablePath);

// An error message as the error box shows it: a full stop added when its last
// character sorts after ".".
std::string ErrorBoxText(std::string_view message);

// The message of an error in UTF-8, the form of the error box's text: a file
// error's own, which names the file as the system does (app/file_io.h),
// any other error's Windows-1251 message converted.
std::string ErrorMessage(const std::exception& e);

}  // namespace app
