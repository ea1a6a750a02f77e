/*
 * Implements the database layer over ADO through COM. AdoProvider creates an ADO connection object
 * and wraps it in AdoConnection, which opens it with a connect string, runs statements through a
 * forward-only, read-only recordset and reads one named field of the first row as text. Each
 * failing call stores its number and description in failure_, which LastFailure returns until the
 * next failure overwrites it. The same connection object is handed out as IDispatch, both to
 * automation callers and to each recordset as its active connection.
 */
#include "conn/ado_database.h"

#include <adoint.h>

#include "common/com/bstr_text.h"
#include "conn/com_failure.h"

namespace qx::conn {

const IID kAdoConnectionInterface = {0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

namespace {

using com::AnsiToWide;
using com::BstrToAnsi;
using win::ComPtr;
using win::MakeBstr;
using win::UniqueBstr;
using win::UniqueVariant;

// ADO 2.6 classes and interfaces.
const CLSID kConnectionClass = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID kRecordsetClass = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const IID kRecordsetInterface = {0x00000556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

const long kStateOpen = 1;  // adStateOpen

class AdoConnection : public DbConnection, public AutomationConnection {
 public:
  // Every method calls through c_, so it must hold an object; NewConnection only builds one after
  // CoCreateInstance succeeded.
  explicit AdoConnection(ComPtr<_ADOConnection> c) : c_(std::move(c)) {}
  ~AdoConnection() override = default;

  void SetCursorLocation(std::int16_t location) override {
    c_->put_CursorLocation(static_cast<CursorLocationEnum>(location));
  }

  bool Open(const std::string& connectString) override {
    // Kept before opening, so ConnectString returns the last string tried even when Open failed.
    text_ = connectString;
    UniqueBstr text = MakeBstr(AnsiToWide(connectString)), empty = MakeBstr(L""), empty2 = MakeBstr(L"");
    // User id and password go as empty BSTRs.
    HRESULT hr = c_->Open(text.Get(), empty.Get(), empty2.Get(), adOptionUnspecified);
    if (FAILED(hr)) {
      failure_ = FailureFromCom(hr);
      return false;
    }
    return true;
  }

  bool IsOpen() override {
    LONG state = 0;
    // State is a bit mask; only the open bit counts, and a failed read of it counts as closed.
    return SUCCEEDED(c_->get_State(&state)) && (state & kStateOpen);
  }

  std::string ConnectString() const override { return text_; }

  bool Query(const std::string& sql, const std::string& field, std::optional<std::string>& value) override {
    // Cleared first, so `value` stays empty on every failure, for an empty `field`, and when the
    // statement returns no rows.
    value.reset();
    // A closed connection cannot run anything.
    if (!IsOpen())
      return Fail({static_cast<std::int32_t>(0x800A0E78), "Operation is not allowed when the object is closed."});
    ComPtr<_ADORecordset> rs;
    HRESULT hr = CoCreateInstance(kRecordsetClass, nullptr, CLSCTX_INPROC_SERVER, kRecordsetInterface, rs.PutVoid());
    if (FAILED(hr)) return Fail(hr);
    UniqueVariant source, active;
    V_VT(source.Get()) = VT_BSTR;
    V_BSTR(source.Get()) = SysAllocString(AnsiToWide(sql).c_str());
    V_VT(active.Get()) = VT_DISPATCH;
    // The recordset runs on this same open connection, given as a new IDispatch reference.
    V_DISPATCH(active.Get()) = NewReference();
    hr = rs->Open(*source.Get(), *active.Get(), adOpenForwardOnly, adLockReadOnly, adCmdUnspecified);
    if (FAILED(hr)) return Fail(hr);
    // An empty `field` only runs the statement and reads no row, so true then just means it ran.
    bool ok = field.empty() || ReadFirstRow(rs.Get(), field, value);
    // The recordset is closed whether or not reading the row succeeded.
    rs->Close();
    return ok;
  }

  void Close() override {
    // Only an open connection is closed, so a second Close does nothing.
    if (IsOpen()) c_->Close();
  }

  DbFailure LastFailure() const override { return failure_; }

  IDispatch* NewReference() override {
    IDispatch* d = nullptr;
    // Null when the object gives no IDispatch; otherwise the caller holds one added reference.
    if (FAILED(c_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) return nullptr;
    return d;
  }

 private:
  bool Fail(HRESULT hr) {
    failure_ = FailureFromCom(hr);
    return false;
  }
  bool Fail(DbFailure f) {
    failure_ = std::move(f);
    return false;
  }

  bool ReadFirstRow(_ADORecordset* rs, const std::string& field, std::optional<std::string>& value) {
    VARIANT_BOOL eof = VARIANT_TRUE;
    HRESULT hr = rs->get_EOF(&eof);
    if (FAILED(hr)) return Fail(hr);
    // No rows is success with `value` left empty, which a caller can tell apart from a NULL field
    // (an empty string).
    if (eof) return true;
    ComPtr<ADOFields> fields;
    if (FAILED(hr = rs->get_Fields(fields.Put()))) return Fail(hr);
    UniqueVariant name;
    V_VT(name.Get()) = VT_BSTR;
    V_BSTR(name.Get()) = SysAllocString(AnsiToWide(field).c_str());
    ComPtr<ADOField> item;
    if (FAILED(hr = fields->get_Item(*name.Get(), item.Put()))) return Fail(hr);
    UniqueVariant v, text;
    if (FAILED(hr = item->get_Value(v.Get()))) return Fail(hr);
    // NULL, empty and any value VariantChangeType cannot turn into text all give an empty string.
    if (V_VT(v.Get()) == VT_NULL || V_VT(v.Get()) == VT_EMPTY) {
      value = std::string();
    } else if (SUCCEEDED(VariantChangeType(text.Get(), v.Get(), 0, VT_BSTR))) {
      value = BstrToAnsi(V_BSTR(text.Get()));
    } else {
      value = std::string();
    }
    return true;
  }

  ComPtr<_ADOConnection> c_;
  std::string text_;
  DbFailure failure_;
};

}  // namespace

std::shared_ptr<DbConnection> AdoProvider::NewConnection() {
  ComPtr<_ADOConnection> c;
  if (FAILED(CoCreateInstance(kConnectionClass, nullptr, CLSCTX_INPROC_SERVER, kAdoConnectionInterface, c.PutVoid()))) {
    return nullptr;
  }
  return std::make_shared<AdoConnection>(std::move(c));
}

}  // namespace qx::conn
