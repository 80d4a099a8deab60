// TForm1: the program's one window, its program-wide state and every handler.
// It reaches its controls only through IFormView, so the same logic runs under
// the Qt window and under the tests' fake view.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/bitmap.h"
#include "app/mask_edit.h"
#include "app/settings.h"
#include "app/view.h"

class TBComPort;
class TObject;

namespace app {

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
inline constexpr int kIndicatorCount = 13;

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

class TForm1 {
 public:
  // programDir: the executable's folder ending in a separator; empty means
  // the real one, the folder of the running executable.
  explicit TForm1(IFormView& view, std::string programDir = {});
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
  // on.
  void Dispatch(const std::function<void()>& handler);

  // Frequency field.
  void edChange();
  void FormMouseWheel(int wheelDelta);

  // Link supervision.
  void ConnectPort(const std::string& name);
  void lcomChange();
  void Timer1Timer();
  void PortRxChar(TObject* Sender, int Count);
  // The presence test the timer asks; tests put their own answer here.
  std::function<bool(int PortNumber)> PresenceTest;

  // A script's request line (app/remote_command.h) without its LF; gives the
  // answer line. Its work runs through Dispatch like every other input's, so
  // an error is shown in the error box and answered as well.
  std::string RemoteRequest(std::string_view line);

  // Shape, dragging, close picture, menu.
  void SetWindowShape(TColor keyColour);
  void FormMouseDown(int x, int y);
  void FormMouseMove(TShiftState shift, int x, int y);
  void Image1MouseDown();
  void Image1MouseUp();
  void Close1Click();
  void About1Click();

  // The standard error box: message with the full-stop rule, captioned with
  // the application title. It is queued, not opened here: it opens once the
  // handler that raised the error has returned, so a tick never waits for
  // the box's OK and the supervision goes on while the box is open. One box
  // at a time: while one is open or queued, further errors are not shown.
  void ShowException(const std::string& message);

  // Program-wide state, read by the window and by tests.
  TMaskEdit ed;
  const std::string& SettingsPath() const { return settingsPath_; }
  const TSettings* Settings() const { return settings_.get(); }
  const std::string& FrequencyText() const { return frequencyText_; }
  bool StartupDone() const { return startupDone_; }
  bool PortObjectFlag() const { return portObjectFlag_; }
  bool LinkReady() const { return linkReady_; }
  TBComPort* Port() const { return port_.get(); }
  const TBitmap& Indicator(int i) const { return indicators_[static_cast<size_t>(i)]; }

 private:
  // Opens the queued error box, if there is one and none is open.
  void ShowQueuedErrorBox();
  // Stores value under key and saves the file; throws when the save fails.
  void StoreAndSave(const std::string& key, const std::string& value);
  // The timer's disconnect: shows the loss and frees the port object.
  void LosePort();
  // Closes and frees the port object. port_ is empty before the object goes,
  // so a received-data event served while it closes finds no port to read
  // from; the port-object flag is false from then on, whether or not the
  // close raises.
  void FreePort();

  IFormView& view_;
  std::string givenProgramDir_;
  std::string settingsPath_;
  std::unique_ptr<TSettings> settings_;
  std::string frequencyText_ = "3000000";
  bool startupDone_ = false;
  bool portObjectFlag_ = false;
  bool linkReady_ = false;
  bool blinkPhase_ = false;
  std::unique_ptr<TBComPort> port_;
  std::array<TBitmap, kIndicatorCount> indicators_{};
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

// The frequency text of a field text: the digits read as hertz, without
// leading zeros; "3000000" when they are no number.
std::string FrequencyTextFromField(std::string_view fieldText);

// The port number the timer asks about: the name's characters from the fourth
// on read as a decimal number; 1 when they are none or no number.
int TimerPortNumber(std::string_view name);

// The text one wheel step gives the field: the digit at index (0..10) of the
// ten-character field text one up or down, within the limits that keep the
// first two places at or below 62.
std::string WheelStepText(std::string_view fieldText, int index, int wheelDelta);

// The platform's default application title: the executable's file name
// without folder and extension, every letter after the first in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// An error message as the error box shows it: a full stop added when its last
// character sorts after ".".
std::string ErrorBoxText(std::string_view message);

}  // namespace app
