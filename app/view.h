// What TForm1 needs of its window. Each front end's window implements it (the
// Qt one in ui/qt, the Win32 one in ui/win32), and tests fake it. Every call
// is made on the GUI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bitmap.h"
#include "app/region.h"

namespace app {

// The controls whose looks TForm1 changes.
enum class TImageId { arrow, arrow2, Image1 };

// Where a window's raw-data resources come from: the ones the executable
// carries, as each front end finds them (EmbeddedResources()), unless a test
// leaves one out. Nothing for an id that is missing.
using ResourceLoader = std::function<std::optional<std::string>(int id)>;

// How a window shows the standard error box: as the program does, a modal
// box that waits for OK; or only recorded, for tests and screenshots that
// must not wait for anybody.
enum class ErrorBoxMode { modal, recorded };

class IFormView {
 public:
  virtual ~IFormView() = default;

  // Double buffering for the field and the window, so the field does not
  // flicker at every wheel step.
  virtual void SetDoubleBuffered() = 0;
  // The raw-data resource id as a complete file; nothing when it is missing.
  virtual std::optional<std::string> LoadResource(int id) = 0;
  // The background picture of fon, as a bitmap.
  virtual const TBitmap& BackgroundPicture() = 0;
  // The window's outline; nothing: the whole window shows.
  virtual void SetWindowRegion(std::optional<TRegion> region) = 0;

  virtual std::string LcomText() = 0;
  virtual void SetLcomText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ShowPicture(TImageId image, const TBitmap& picture) = 0;
  // Image1 is the close picture; it moves a pixel down while pressed.
  virtual int ImageTop(TImageId image) = 0;
  virtual void SetImageTop(TImageId image, int top) = 0;

  // Timer1, ticking every TimerInterval() ms while enabled.
  virtual void SetTimerEnabled(bool enabled) = 0;
  // A running timer starts its period again from now; a stopped one stays so.
  virtual void RestartTimer() = 0;
  virtual int TimerInterval() = 0;
  // A press and a release at the field's 0,0, queued: handled once the loop
  // runs and the window is shown, they give the field the focus and its
  // caret without any click of the user.
  virtual void PostFieldClick() = 0;
  // The field's contents changed: draw them again.
  virtual void FieldChanged() = 0;
  // Gives the field the focus: a failed validation takes it back there.
  virtual void FocusField() = 0;

  // Window bounds in screen pixels, and client-to-screen conversion.
  virtual int Left() = 0;
  virtual int Top() = 0;
  virtual void SetBounds(int left, int top) = 0;
  virtual void ClientToScreen(int& x, int& y) = 0;
  virtual void CloseWindow() = 0;
  // Shows the window, raises it above every other and makes it the active
  // one, as far as the system lets a program do so.
  virtual void BringToFront() = 0;
  // The system's default beep, the one MessageBeep(MB_OK) makes.
  virtual void Beep() = 0;
  // The platform's standard error box, text already in its final form, in
  // UTF-8 (unlike the other texts here: it may name a file, whose name may
  // hold any character): modal, it returns when the user has closed it.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
  // Queues work for the GUI thread's message loop: it runs after the handler
  // now running has returned, when the loop takes its next message.
  virtual void Post(std::function<void()> work) = 0;
  // The native window handle the notification area needs.
  virtual void* WindowHandle() = 0;
};

}  // namespace app
