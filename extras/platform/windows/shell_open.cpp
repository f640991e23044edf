// The shell's "open" action on Windows: ShellExecuteW with no parameters, in
// a normally shown window.
#include "extras/shell_open.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

namespace tavrik {
namespace {

bool ShellOpen(const std::string& target, const wchar_t* folder) {
  // The shell may hand the request to an extension that needs COM on this
  // thread; the board's user-interface thread has it already, which makes
  // this call a counted no-op there.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", WideFromUtf8(target).c_str(), nullptr, folder, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  // Values above 32 mean the shell took the request.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

bool OpenWebAddress(const std::string& address) {
  return ShellOpen(address, nullptr);
}

bool OpenFileWithShell(const std::string& path) {
  // The board builds paths with "/"; the shell reads a "/" as a switch.
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  // An empty working folder: the script runs in the board's current folder.
  return ShellOpen(native, L"");
}

}  // namespace tavrik
