#pragma once
// Texts of the About box that do not need Windows.
#include <string>

namespace qx::config {

// "Copyright (C) 2015 {company}. All rights reserved." in 2015 (or earlier, for a wrong
// clock); "2015-{year}" in any later year.
std::string RightsLine(int year, const std::string& company);

// "{name} - {modified}, ver: {version}\r\n", one line of the sensor library list.
std::string LibraryLine(const std::string& fileName, const std::string& modified, const std::string& version);

}  // namespace qx::config
