#pragma once
// The texts the browse button exchanges with the system's file-open dialog, in plain C++:
// the filter given VB style ("Raw images (*.RAW)|*.RAW") as the dialog's list of zero-ended
// pairs, and the dialog's answer (one full path, or a folder followed by names, each ended by
// a zero and the list by a second zero) as full paths.
#include <cstddef>
#include <string>
#include <vector>

namespace qx::browse {

// "A|*.a|B|*.b" -> "A\0*.a\0B\0*.b\0\0" (as a string holding the zeros). A description without
// a pattern is left out; an empty filter gives an empty string (no filter).
std::string FilterList(const std::string& vbFilter);

// The selected files as full paths, in the dialog's order. Reads only the first `size` bytes of
// `buffer`; a list that is not ended within them keeps only its complete entries.
std::vector<std::string> SelectedPaths(const char* buffer, std::size_t size);

// `folder` + "\" + `name`, without doubling a backslash the folder already ends with.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace qx::browse
