#pragma once

#include <string>
#include <string_view>

namespace tavrik::test {

// Files for tests on every platform; paths are UTF-8, as the board's.

// A fresh empty folder under the test temp folder. It is removed with all
// it holds when the process ends, unless a test of the process failed (then
// it stays, to be looked at).
std::string MakeTempFolder(const std::string& stem);

// Removes the folder `path` and all it holds, read-only parts too; what
// cannot be removed stays.
void RemoveFolder(const std::string& path);

// Makes the folder `path`; false when it could not (or it exists).
bool MakeFolder(const std::string& path);

// Writes `bytes` as the whole file `path`; false when it could not.
bool PutFile(const std::string& path, std::string_view bytes);

// The whole file `path`; empty when it cannot be read.
std::string FileContent(const std::string& path);

}  // namespace tavrik::test
