#include "hotkeys/platform/x11/x11_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace tavrik {
namespace {

struct NamedKey {
  Key key;
  std::uint32_t keysym;
};

// Keys outside the letter, digit, keypad-digit and function-key runs. The
// modifier and lock keys are left out on purpose: a grab on one of them would
// take it away from every other program.
constexpr NamedKey kNamedKeys[] = {
    {Key::Backspace, XK_BackSpace},
    {Key::Tab, XK_Tab},
    {Key::Clear, XK_Clear},
    {Key::Return, XK_Return},
    {Key::Pause, XK_Pause},
    {Key::Escape, XK_Escape},
    {Key::Space, XK_space},
    {Key::PageUp, XK_Prior},
    {Key::PageDown, XK_Next},
    {Key::End, XK_End},
    {Key::Home, XK_Home},
    {Key::Left, XK_Left},
    {Key::Up, XK_Up},
    {Key::Right, XK_Right},
    {Key::Down, XK_Down},
    {Key::Select, XK_Select},
    {Key::Execute, XK_Execute},
    {Key::PrintScreen, XK_Print},
    {Key::Insert, XK_Insert},
    {Key::Delete, XK_Delete},
    {Key::Help, XK_Help},
    {Key::Menu, XK_Menu},
    {Key::Sleep, XF86XK_Sleep},
    {Key::KeypadMultiply, XK_KP_Multiply},
    {Key::KeypadAdd, XK_KP_Add},
    {Key::KeypadSeparator, XK_KP_Separator},
    {Key::KeypadSubtract, XK_KP_Subtract},
    {Key::KeypadDecimal, XK_KP_Decimal},
    {Key::KeypadDivide, XK_KP_Divide},
    {Key::ScrollLock, XK_Scroll_Lock},
    {Key::BrowserBack, XF86XK_Back},
    {Key::BrowserForward, XF86XK_Forward},
    {Key::BrowserRefresh, XF86XK_Refresh},
    {Key::BrowserStop, XF86XK_Stop},
    {Key::BrowserSearch, XF86XK_Search},
    {Key::BrowserFavorites, XF86XK_Favorites},
    {Key::BrowserHome, XF86XK_HomePage},
    {Key::VolumeMute, XF86XK_AudioMute},
    {Key::VolumeDown, XF86XK_AudioLowerVolume},
    {Key::VolumeUp, XF86XK_AudioRaiseVolume},
    {Key::MediaNext, XF86XK_AudioNext},
    {Key::MediaPrevious, XF86XK_AudioPrev},
    {Key::MediaStop, XF86XK_AudioStop},
    {Key::MediaPlayPause, XF86XK_AudioPlay},
    {Key::LaunchMail, XF86XK_Mail},
    {Key::LaunchMedia, XF86XK_AudioMedia},
    {Key::LaunchApp1, XF86XK_MyComputer},
    {Key::LaunchApp2, XF86XK_Calculator},
    {Key::Semicolon, XK_semicolon},
    {Key::Equal, XK_equal},
    {Key::Comma, XK_comma},
    {Key::Minus, XK_minus},
    {Key::Period, XK_period},
    {Key::Slash, XK_slash},
    {Key::Grave, XK_grave},
    {Key::BracketLeft, XK_bracketleft},
    {Key::Backslash, XK_backslash},
    {Key::BracketRight, XK_bracketright},
    {Key::Apostrophe, XK_apostrophe},
    {Key::Less, XK_less},
};

}  // namespace

std::uint32_t KeysymOf(Key key) {
  if (const int place = PlaceInRun(key, Key::A, 26); place >= 0) {
    return XK_a + static_cast<std::uint32_t>(place);  // the unshifted letter: the hotkey names the key
  }
  if (const int place = PlaceInRun(key, Key::Digit0, 10); place >= 0) {
    return XK_0 + static_cast<std::uint32_t>(place);
  }
  if (const int place = PlaceInRun(key, Key::Keypad0, 10); place >= 0) {
    return XK_KP_0 + static_cast<std::uint32_t>(place);
  }
  if (const int place = PlaceInRun(key, Key::F1, 24); place >= 0) {
    return XK_F1 + static_cast<std::uint32_t>(place);
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) {
      return named.keysym;
    }
  }
  return 0;
}

}  // namespace tavrik
