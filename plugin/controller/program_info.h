#pragma once
// What the program knows of itself: its version resource and where its file lies.
#include <string>

#include "plugin/controller/info_records.h"

namespace qx {

struct ProgramInfo {
  std::string ProductName;  // from the version resource
  ProgramVersion Version;
  std::string Folder;   // without a trailing backslash
  std::string ExeName;  // without ".exe"
  std::string FullPath() const { return Folder + "\\" + ExeName + ".exe"; }
};

ProgramInfo ReadProgramInfo();

}  // namespace qx
