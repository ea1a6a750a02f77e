#include "plugin/config/about_text.h"

namespace qx::config {

std::string RightsLine(int year, const std::string& company) {
  const std::string years = year > 2015 ? "2015-" + std::to_string(year) : std::string("2015");
  return "Copyright (C) " + years + " " + company + ". All rights reserved.";
}

std::string LibraryLine(const std::string& fileName, const std::string& modified, const std::string& version) {
  return fileName + " - " + modified + ", ver: " + version + "\r\n";
}

}  // namespace qx::config
