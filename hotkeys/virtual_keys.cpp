#include "hotkeys/virtual_keys.h"

#include "hotkeys/hotkey_table.h"

namespace tavrik {
namespace {

struct CodedKey {
  int virtualKey;
  Key key;
};

// Runs of keys whose codes follow each other.
struct KeyRun {
  int firstCode;
  Key firstKey;
  int count;
};

constexpr KeyRun kRuns[] = {
    {'A', Key::A, 26},
    {'0', Key::Digit0, 10},
    {0x60, Key::Keypad0, 10},
    {0x70, Key::F1, 24},
};

// Every other key, by its code.
constexpr CodedKey kCodedKeys[] = {
    {0x03, Key::Break},
    {0x08, Key::Backspace},
    {0x09, Key::Tab},
    {0x0C, Key::Clear},
    {0x0D, Key::Return},
    {0x10, Key::Shift},
    {0x11, Key::Control},
    {0x12, Key::Alt},
    {0x13, Key::Pause},
    {0x14, Key::CapsLock},
    {0x1B, Key::Escape},
    {0x20, Key::Space},
    {0x21, Key::PageUp},
    {0x22, Key::PageDown},
    {0x23, Key::End},
    {0x24, Key::Home},
    {0x25, Key::Left},
    {0x26, Key::Up},
    {0x27, Key::Right},
    {0x28, Key::Down},
    {0x29, Key::Select},
    {0x2B, Key::Execute},
    {0x2C, Key::PrintScreen},
    {0x2D, Key::Insert},
    {0x2E, Key::Delete},
    {0x2F, Key::Help},
    {0x5B, Key::LeftSuper},
    {0x5C, Key::RightSuper},
    {0x5D, Key::Menu},
    {0x5F, Key::Sleep},
    {0x6A, Key::KeypadMultiply},
    {0x6B, Key::KeypadAdd},
    {0x6C, Key::KeypadSeparator},
    {0x6D, Key::KeypadSubtract},
    {0x6E, Key::KeypadDecimal},
    {0x6F, Key::KeypadDivide},
    {0x90, Key::NumLock},
    {0x91, Key::ScrollLock},
    {0xA0, Key::LeftShift},
    {0xA1, Key::RightShift},
    {0xA2, Key::LeftControl},
    {0xA3, Key::RightControl},
    {0xA4, Key::LeftAlt},
    {0xA5, Key::RightAlt},
    {0xA6, Key::BrowserBack},
    {0xA7, Key::BrowserForward},
    {0xA8, Key::BrowserRefresh},
    {0xA9, Key::BrowserStop},
    {0xAA, Key::BrowserSearch},
    {0xAB, Key::BrowserFavorites},
    {0xAC, Key::BrowserHome},
    {0xAD, Key::VolumeMute},
    {0xAE, Key::VolumeDown},
    {0xAF, Key::VolumeUp},
    {0xB0, Key::MediaNext},
    {0xB1, Key::MediaPrevious},
    {0xB2, Key::MediaStop},
    {0xB3, Key::MediaPlayPause},
    {0xB4, Key::LaunchMail},
    {0xB5, Key::LaunchMedia},
    {0xB6, Key::LaunchApp1},
    {0xB7, Key::LaunchApp2},
    {0xBA, Key::Semicolon},
    {0xBB, Key::Equal},
    {0xBC, Key::Comma},
    {0xBD, Key::Minus},
    {0xBE, Key::Period},
    {0xBF, Key::Slash},
    {0xC0, Key::Grave},
    {0xDB, Key::BracketLeft},
    {0xDC, Key::Backslash},
    {0xDD, Key::BracketRight},
    {0xDE, Key::Apostrophe},
    {0xDF, Key::Oem8},
    {0xE2, Key::Less},
};

}  // namespace

Key KeyOfVirtualKey(int virtualKey) {
  if (virtualKey == kNoHotkeyKey) {
    return Key::NotChosen;
  }
  for (const KeyRun& run : kRuns) {
    if (virtualKey >= run.firstCode && virtualKey < run.firstCode + run.count) {
      return KeyAfter(run.firstKey, virtualKey - run.firstCode);
    }
  }
  for (const CodedKey& coded : kCodedKeys) {
    if (coded.virtualKey == virtualKey) {
      return coded.key;
    }
  }
  return Key::None;
}

int VirtualKeyOf(Key key) {
  if (key == Key::NotChosen) {
    return kNoHotkeyKey;
  }
  for (const KeyRun& run : kRuns) {
    if (const int place = PlaceInRun(key, run.firstKey, run.count); place >= 0) {
      return run.firstCode + place;
    }
  }
  for (const CodedKey& coded : kCodedKeys) {
    if (coded.key == key) {
      return coded.virtualKey;
    }
  }
  return 0;
}

Modifiers ModifiersOfFlags(unsigned flags) {
  Modifiers modifiers;
  if ((flags & kModAlt) != 0) {
    modifiers.Add(Modifier::Alt);
  }
  if ((flags & kModControl) != 0) {
    modifiers.Add(Modifier::Control);
  }
  if ((flags & kModShift) != 0) {
    modifiers.Add(Modifier::Shift);
  }
  if ((flags & kModWin) != 0) {
    modifiers.Add(Modifier::Super);
  }
  return modifiers;
}

unsigned FlagsOf(Modifiers modifiers) {
  unsigned flags = 0;
  flags |= modifiers.Has(Modifier::Alt) ? kModAlt : 0;
  flags |= modifiers.Has(Modifier::Control) ? kModControl : 0;
  flags |= modifiers.Has(Modifier::Shift) ? kModShift : 0;
  flags |= modifiers.Has(Modifier::Super) ? kModWin : 0;
  return flags;
}

KeyCombination StoredCombination(int modifierCode, int keyCode) {
  return {ModifiersOfFlags(static_cast<unsigned>(ModifierFlags(modifierCode))), KeyOfVirtualKey(keyCode)};
}

}  // namespace tavrik
