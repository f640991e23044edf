#include "audio/slot_assignment.h"

#include "settings/data_files.h"
#include "settings/file_system.h"
#include "settings/ini_file.h"

#include <filesystem>
#include <system_error>

namespace tavrik {

namespace {

constexpr std::string_view kSoundExtension = ".mp3";
constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

bool CopyToTemporarySoundFile(const std::string& dataRoot, const std::string& chosen) {
  std::error_code error;
  const auto target = FsPath(dataRoot + std::string(kTemporarySoundFile));
  if (std::filesystem::equivalent(FsPath(chosen), target, error)) {
    return true;
  }
  return std::filesystem::copy_file(FsPath(chosen), target, std::filesystem::copy_options::overwrite_existing,
                                    error);
}

NameProblem CheckSoundName(std::string_view name) {
  if (name.empty()) {
    return NameProblem::Empty;
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return NameProblem::Separator;
  }
  if (name == "." || name == "..") {
    return NameProblem::DotName;
  }
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return NameProblem::Unusable;
    }
  }
  if (name.size() + kSoundExtension.size() > kMaxFileNameBytes) {
    return NameProblem::Unusable;
  }
  return NameProblem::None;
}

AssignResult ConfirmSoundName(const std::string& dataRoot, int slot, const std::string& name) {
  if (CheckSoundName(name) != NameProblem::None) {
    return AssignResult::Refused;
  }
  const std::string path = dataRoot + std::string(kSoundFolder) + name + std::string(kSoundExtension);
  if (!MoveWithoutReplacing(dataRoot + std::string(kTemporarySoundFile), path)) {
    return AssignResult::NameTaken;
  }
  WriteSetting(dataRoot + std::string(kPathsFile), kSlotSection, SlotKey(slot), path);
  WriteSetting(dataRoot + std::string(kTitlesFile), kSlotSection, SlotKey(slot), name);
  return AssignResult::Assigned;
}

}  // namespace tavrik
