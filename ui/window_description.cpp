#include "ui/window_description.h"

namespace tavrik {

const ControlDescription* WindowDescription::Find(std::string_view controlName) const {
  for (const auto& control : controls) {
    if (control.name == controlName) {
      return &control;
    }
  }
  return nullptr;
}

}  // namespace tavrik
