#pragma once

#include <cstdint>
#include <initializer_list>

namespace tavrik {

// The keys a hotkey can name, in the board's own words. The hotkey file
// stores them as Windows virtual-key codes (hotkeys/virtual_keys.h); each
// back-end turns them into what its platform grabs.
enum class Key : std::uint8_t {
  None,       // no key: nothing stored, or a stored code that names no key
  NotChosen,  // confirmed in the hotkey dialog without a key
  // clang-format off
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,  // the main keyboard's row
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  // clang-format on
  KeypadMultiply,
  KeypadAdd,
  KeypadSeparator,
  KeypadSubtract,
  KeypadDecimal,
  KeypadDivide,
  Backspace,
  Tab,
  Clear,
  Return,
  Pause,
  Break,
  Escape,
  Space,
  PageUp,
  PageDown,
  End,
  Home,
  Left,
  Up,
  Right,
  Down,
  Select,
  Execute,
  PrintScreen,
  Insert,
  Delete,
  Help,
  Menu,
  Sleep,
  ScrollLock,
  BrowserBack,
  BrowserForward,
  BrowserRefresh,
  BrowserStop,
  BrowserSearch,
  BrowserFavorites,
  BrowserHome,
  VolumeMute,
  VolumeDown,
  VolumeUp,
  MediaNext,
  MediaPrevious,
  MediaStop,
  MediaPlayPause,
  LaunchMail,
  LaunchMedia,
  LaunchApp1,
  LaunchApp2,
  Semicolon,
  Equal,
  Comma,
  Minus,
  Period,
  Slash,
  Grave,
  BracketLeft,
  Backslash,
  BracketRight,
  Apostrophe,
  Oem8,
  Less,  // the key of its own beside left Shift on 105-key keyboards
  // The modifier and lock keys, as keys of a hotkey of their own.
  Shift,
  Control,
  Alt,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  LeftSuper,
  RightSuper,
  CapsLock,
  NumLock,
};

// The key `offset` places after `first` in one of the runs above (A to Z,
// the digits, the keypad's digits, F1 to F24).
constexpr Key KeyAfter(Key first, int offset) {
  return static_cast<Key>(static_cast<int>(first) + offset);
}

// The place of `key` in the run that starts at `first`, if it lies within
// `count` keys of it; -1 otherwise.
constexpr int PlaceInRun(Key key, Key first, int count) {
  const int place = static_cast<int>(key) - static_cast<int>(first);
  return place >= 0 && place < count ? place : -1;
}

// A modifier key held with a hotkey's key.
enum class Modifier : unsigned {
  Control = 1u << 0,
  Shift = 1u << 1,
  Alt = 1u << 2,
  Super = 1u << 3,  // the Windows logo key
};

// A set of modifiers.
class Modifiers {
public:
  constexpr Modifiers() = default;
  constexpr Modifiers(std::initializer_list<Modifier> held) {
    for (const Modifier modifier : held) {
      m_bits |= static_cast<unsigned>(modifier);
    }
  }

  constexpr bool Has(Modifier modifier) const { return (m_bits & static_cast<unsigned>(modifier)) != 0; }
  constexpr void Add(Modifier modifier) { m_bits |= static_cast<unsigned>(modifier); }
  constexpr bool operator==(const Modifiers&) const = default;

private:
  unsigned m_bits = 0;
};

// What a back-end registers: the modifiers to hold and the key to press.
struct KeyCombination {
  Modifiers modifiers;
  Key key = Key::None;

  constexpr bool operator==(const KeyCombination&) const = default;
  // No key: the registration is accepted and never fires.
  constexpr bool HasKey() const { return key != Key::None && key != Key::NotChosen; }
};

}  // namespace tavrik
