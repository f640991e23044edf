// A second process for the Windows tests, started by them:
//   hold FLAGS KEY   registers the hotkey for itself, prints "held" or
//                    "refused ERROR", and keeps it until its input closes;
//   record FILE ARG  writes ARG (UTF-8) to FILE, as a handler the shell starts;
//   wait             prints "waiting" and runs until its input closes.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void WaitForInputToClose() {
  char buffer[64];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }
}

int Hold(UINT flags, UINT key) {
  if (RegisterHotKey(nullptr, 1, flags, key)) {
    std::printf("held\n");
  } else {
    std::printf("refused %lu\n", GetLastError());
  }
  std::fflush(stdout);
  WaitForInputToClose();
  UnregisterHotKey(nullptr, 1);
  return 0;
}

int Record(const wchar_t* file, const wchar_t* argument) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), length, nullptr, nullptr);
  // Written under another name first, so the test never reads half a file.
  const std::wstring partial = std::wstring(file) + L".partial";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (out == nullptr) {
    return 1;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fclose(out);
  return MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) {
    return Hold(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)),
                static_cast<UINT>(std::wcstoul(argv[3], nullptr, 10)));
  }
  if (argc == 4 && std::wcscmp(argv[1], L"record") == 0) {
    return Record(argv[2], argv[3]);
  }
  if (argc == 2 && std::wcscmp(argv[1], L"wait") == 0) {
    std::printf("waiting\n");
    std::fflush(stdout);
    WaitForInputToClose();
    return 0;
  }
  return 2;
}
