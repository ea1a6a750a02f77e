#pragma once
// Puts the standard TWAIN peers and our data source into the test's Wine prefix, as an
// integrator's machine has them: the sample application installed from its MSI, the standard
// source manager in the system folder of 32-bit programs, our source in the 32-bit sources'
// folder. Each step can be repeated: what is there already is kept or replaced, never doubled.
#include <string>

namespace qx::twain_test {

// Installs the sample application (msiexec /qn) unless it is there; the path of its console
// program, or empty with `why` saying what failed.
std::string InstallSampleApplication(const std::string& msiPath, std::string& why);

// Copies the standard source manager into the system folder of 32-bit programs (system32 of a
// 32-bit prefix, syswow64 of a 64-bit one: the folder this 32-bit program is shown as system32).
bool InstallSourceManager(const std::string& dllPath, std::string& why);

// The folder our source is installed in: {Windows}\twain_32\Quendrix.
std::string SourceFolder();

// Copies our source from the build's program folder into SourceFolder() and makes that program
// folder the plug-in's installation the source takes everything else from (the sensor library,
// the language files, the simulated sensor in Kit\): the uninstall entry's InstallLocation, as
// the setup program writes it.
bool InstallDataSource(const std::string& programFolder, std::string& why);

}  // namespace qx::twain_test
