// Fontconfig, which Qt has loaded for the platform's fonts, is found by name:
// the board links nothing more for it.
#include "app/font_configuration.h"

#include <dlfcn.h>

namespace tavrik {

void LoadFontConfiguration() {
  if (auto* initialise = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit"))) {
    initialise();
  }
}

}  // namespace tavrik
