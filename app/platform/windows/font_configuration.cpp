// Windows keeps its fonts in the system's own font service, which Qt asks
// when it first needs a font: there is no configuration to load ahead.
#include "app/font_configuration.h"

namespace tavrik {

void LoadFontConfiguration() {}

}  // namespace tavrik
