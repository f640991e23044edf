/*
 * Runs a command line through popen and gathers its whole standard output as text.
 */
#include "tests/support/shell.h"

#include <cstdio>

namespace tavrik::test {

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  pclose(pipe);
  // Strips every trailing newline, not only one: output "a\n\n" comes back as "a".
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

}  // namespace tavrik::test
