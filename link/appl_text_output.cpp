// Appl's text-output mode: the lines of the operations that have a text form go to a file of the
// workstation instead of to the host; the link timer writes them.
#include "link/appl.h"

#include "common/win/handles.h"
#include "link/link_rules.h"

namespace qx::link {

std::string Appl::TextOutFile(const std::string& folder, const std::string& workstation) {
  return WithBackslash(folder) + workstation + "\\" + workstation + ".TXT";
}

void Appl::FlushTextOut() {
  if (pending_.empty()) return;
  if (linkTimer_) linkTimer_->SetEnabled(false);
  const std::string path = TextOutFile(textFolder_, workstation_);
  win::UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    services_.Notify->Inform("LinkTimer ERROR: " + std::to_string(GetLastError()) + " cannot open the file\r\n(" +
                             path + ")");
  } else {
    while (!pending_.empty()) {
      const std::string line = pending_.front() + "\r\n";
      DWORD written = 0;
      if (!WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
          written != line.size()) {
        services_.Notify->Inform("LinkTimer ERROR: " + std::to_string(GetLastError()) + " cannot write the file\r\n(" +
                                 path + ")");
        break;
      }
      pending_.pop_front();
    }
  }
  if (linkTimer_) linkTimer_->SetEnabled(true);
}

}  // namespace qx::link
