#pragma once

#include <string>

namespace tavrik::test {

// Output of a command line run through the shell, without its last newline.
std::string Shell(const std::string& command);

}  // namespace tavrik::test
