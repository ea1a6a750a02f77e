/*
 * Holds the single TWAIN data source the manager calls. It answers identity, entry-point and
 * status triplets itself and passes every other triplet from the application that opened it to
 * that session's Source. Opening builds the session in order: sensor claim, plug-in folder,
 * started Acquisition, then a Source attached back to it. The session is installed only when every
 * step succeeds, and the reason for a refusal is kept for DAT_STATUSUTF8. Container memory goes
 * through the manager's functions once DAT_ENTRYPOINT has supplied them, and through Windows
 * global memory before that.
 */
#include "twain/data_source_win32.h"

#include <cstring>

#include "qx_version.h"
#include "plugin/config/debug_log.h"
#include "plugin/config/settings_win32.h"

namespace qx::twain {

namespace {

// Zero-fills the field and copies at most 31 characters, so the text always ends in a NUL.
void CopyText(TW_STR32& to, const char* text) {
  std::memset(to, 0, sizeof to);
  std::strncpy(to, text, sizeof to - 1);
}

// Stops at the first NUL, or takes all 32 bytes when the field has none.
std::string TextOf(const TW_STR32& s) {
  const void* end = std::memchr(s, '\0', sizeof s);
  return std::string(s, end ? static_cast<const char*>(end) : s + sizeof s);
}

}  // namespace

TW_HANDLE Win32Memory::Allocate(std::uint32_t size) {
  if (entry_ && entry_->DSM_MemAllocate) return entry_->DSM_MemAllocate(size);
  // Uses GHND, which makes the block movable and zero-filled.
  return GlobalAlloc(GHND, size);
}

void Win32Memory::Free(TW_HANDLE handle) {
  if (entry_ && entry_->DSM_MemFree)
    entry_->DSM_MemFree(handle);
  else
    GlobalFree(handle);
}

void* Win32Memory::Lock(TW_HANDLE handle) {
  // A null handle gives no data, so a missing container is seen by callers as a failed lock.
  if (!handle) return nullptr;
  if (entry_ && entry_->DSM_MemLock) return entry_->DSM_MemLock(handle);
  return GlobalLock(handle);
}

void Win32Memory::Unlock(TW_HANDLE handle) {
  if (entry_ && entry_->DSM_MemUnlock)
    entry_->DSM_MemUnlock(handle);
  else
    GlobalUnlock(handle);
}

std::size_t Win32Memory::SizeOf(TW_HANDLE handle) {
  // The manager's blocks are global memory on Windows as well.
  return handle ? GlobalSize(handle) : 0;
}

TW_IDENTITY DataSource::Identity() {
  TW_IDENTITY id{};
  id.Version.MajorNum = QX_VERSION_MAJOR;
  id.Version.MinorNum = QX_VERSION_MINOR;
  id.Version.Language = TWLG_ENGLISH;
  id.Version.Country = TWCY_SWEDEN;
  CopyText(id.Version.Info, QX_VERSION_TEXT);
  id.ProtocolMajor = 2;
  id.ProtocolMinor = 4;
  // DF_DS2 and protocol 2.4 mark this as a 2.x source, whose messages go out through the manager.
  id.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
  CopyText(id.Manufacturer, "Quendrix");
  CopyText(id.ProductFamily, "QRT4400X");
  CopyText(id.ProductName, "QRT4400X Sensor");
  return id;
}

// Keeps the condition and reason for the next status query and returns failure.
TW_UINT16 DataSource::Refuse(TW_UINT16 condition, const std::string& reason) {
  condition_ = condition;
  reason_ = reason;
  return TWRC_FAILURE;
}

// A null origin, or any application other than the one that opened the source, never matches.
bool DataSource::FromSessionApp(pTW_IDENTITY origin) const {
  return session_ && origin && origin->Id == session_->App.Id;
}

TW_UINT16 DataSource::Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
    if (!data) return Refuse(TWCC_BADVALUE, {});
    auto* id = static_cast<pTW_IDENTITY>(data);
    switch (msg) {
      case MSG_GET: {
        // Keeps the Id the manager assigned at MSG_OPENDS rather than letting the copy overwrite
        // it.
        const TW_UINT32 assigned = self_.Id;
        *id = self_;
        id->Id = assigned;
        return TWRC_SUCCESS;
      }
      case MSG_OPENDS: return Open(origin, id);
      case MSG_CLOSEDS: return Close(origin);
      default: return Refuse(TWCC_BADPROTOCOL, {});
    }
  }
  if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT) {
    if (msg != MSG_SET || !data) return Refuse(msg != MSG_SET ? TWCC_BADPROTOCOL : TWCC_BADVALUE, {});
    const auto* entry = static_cast<const TW_ENTRYPOINT*>(data);
    if (entry->Size < sizeof(TW_ENTRYPOINT)) return Refuse(TWCC_BADVALUE, {});
    entry_ = *entry;
    haveEntry_ = true;
    // From now on, memory is allocated, locked and freed with the manager's functions.
    memory_.Use(&entry_);
    return TWRC_SUCCESS;
  }
  // Triplets from other applications, or sent before an open, only get the refusal status.
  if (!FromSessionApp(origin)) {
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
      auto* status = static_cast<TW_STATUS*>(data);
      // Reporting the condition clears it, so a second query answers TWCC_SUCCESS.
      status->ConditionCode = condition_;
      status->Reserved = 0;
      condition_ = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    // Why an open was refused, in words.
    if (dg == DG_CONTROL && dat == DAT_STATUSUTF8 && msg == MSG_GET && data) {
      auto* status = static_cast<TW_STATUSUTF8*>(data);
      std::string text = ConditionText(status->Status.ConditionCode);
      if (!reason_.empty()) text += " " + reason_;
      return WriteStatusText(memory_, text, *status) ? TWRC_SUCCESS : TWRC_FAILURE;
    }
    return Refuse(TWCC_SEQERROR, {});
  }
  // The session stays while its triplet runs, whatever the application does meanwhile.
  const std::shared_ptr<Session> session = session_;
  return session->Twain->Entry(dg, dat, msg, data);
}

TW_UINT16 DataSource::Open(pTW_IDENTITY origin, pTW_IDENTITY self) {
  if (!origin) return Refuse(TWCC_BADVALUE, {});
  // Only one session at a time; a second application is refused with TWCC_MAXCONNECTIONS.
  if (session_) {
    const std::string reason = "The QRT4400X source is already open in " + TextOf(session_->App.ProductName) + ".";
    config::LogStatus("TWAIN source: " + reason);
    return Refuse(TWCC_MAXCONNECTIONS, reason);
  }
  auto session = std::make_shared<Session>();
  session->App = *origin;
  std::string heldBy;
  session->Claim = sensor::SensorClaim::Take("the TWAIN source in " + TextOf(origin->ProductName), heldBy);
  if (!session->Claim) {
    const std::string reason = "The sensor is in use by " + (heldBy.empty() ? std::string("another program") : heldBy) +
                               ". Close it there and try again.";
    config::LogStatus("TWAIN source: " + reason);
    MessageBoxA(nullptr, reason.c_str(), "QRT4400X", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    return Refuse(TWCC_MAXCONNECTIONS, reason);
  }
  const std::string kit = InstalledKitFolder();
  if (kit.empty()) return Refuse(TWCC_BUMMER, "The QRT4400X plug-in is not installed.");
  // This Id is later sent as the source's identity in Notify.
  self_.Id = self->Id;
  session->Device = std::make_unique<Acquisition>(kit, [this](TW_UINT16 m) { return Notify(m); });
  std::string reason;
  if (!session->Device->Start(reason)) return Refuse(TWCC_BUMMER, reason);
  session->Twain = std::make_unique<Source>(*session->Device, memory_, config::PluginSettings().BitDepth,
                                            config::PluginSettings().ProductName);
  session->Device->Attach(session->Twain.get());
  // The session is installed last: every earlier refusal returns with session_ still empty.
  session_ = std::move(session);
  condition_ = TWCC_SUCCESS;
  reason_.clear();
  return TWRC_SUCCESS;
}

TW_UINT16 DataSource::Close(pTW_IDENTITY origin) {
  if (!FromSessionApp(origin)) return Refuse(TWCC_SEQERROR, {});
  // Closing is allowed only in state 4. The condition is set on the Source because this
  // application's later status triplets are answered there.
  if (session_->Twain->State() != 4) {
    session_->Twain->SetCondition(TWCC_SEQERROR);
    return TWRC_FAILURE;
  }
  session_.reset();
  return TWRC_SUCCESS;
}

bool DataSource::Notify(TW_UINT16 msg) {
  if (!session_) return false;
  // A 2.x application hears from us through the manager, by its callback or its event loop.
  if (haveEntry_ && entry_.DSM_Entry && (session_->App.SupportedGroups & DF_APP2)) {
    TW_IDENTITY app = session_->App;
    const TW_UINT16 rc = entry_.DSM_Entry(&self_, &app, DG_CONTROL, DAT_NULL, msg, nullptr);
    config::LogStatus("TWAIN source: message " + std::to_string(msg) + " to the manager: " + std::to_string(rc));
    if (rc == TWRC_SUCCESS) return true;
  }
  config::LogStatus("TWAIN source: message " + std::to_string(msg) + " waits for the application's event loop");
  return false;
}

DataSource& TheDataSource() {
  // Created on first use and kept for the rest of the process.
  static DataSource source;
  return source;
}

}  // namespace qx::twain
