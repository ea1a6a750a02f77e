/*
 * Reads one value from the host's patient database through late-bound COM. It asks the Conn
 * component for the host's connection, builds an ADO Command on it by member name, optionally
 * binds one text parameter, executes it, and reads one field of the first row as text. RootFolder
 * and PatientNumber are two fixed queries over this path, and any failed step gives no value.
 */
#include "link/ado_patient_database.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <vector>

#include "QXConn.h"
#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"

namespace qx::link {

namespace {

using win::ComPtr;
using win::UniqueVariant;

// Arguments of a late-bound call, given first to last; owned and cleared here.
class Args {
 public:
  ~Args() {
    for (auto& v : values_) VariantClear(&v);
  }
  Args& Text(const std::string& s) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    // The new BSTR belongs to the list and is freed by VariantClear in the destructor.
    V_BSTR(&v) = com::AnsiToBstr(s);
    // Inserting at the front keeps the builder calls in natural order while the vector holds them
    // reversed.
    values_.insert(values_.begin(), v);
    return *this;
  }
  Args& Long(LONG n) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    values_.insert(values_.begin(), v);
    return *this;
  }
  Args& Ref(VARIANT* target) {
    VARIANT v;
    VariantInit(&v);
    // A by-reference entry does not own its target, so clearing it leaves the caller's VARIANT
    // intact for reading the out-value.
    V_VT(&v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&v) = target;
    values_.insert(values_.begin(), v);
    return *this;
  }
  Args& Object(IDispatch* d) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = d;
    // The added reference is the one VariantClear releases in the destructor.
    if (d) d->AddRef();
    values_.insert(values_.begin(), v);
    return *this;
  }
  VARIANT* Data() { return values_.empty() ? nullptr : values_.data(); }
  UINT Count() const { return static_cast<UINT>(values_.size()); }

 private:
  std::vector<VARIANT> values_;  // last argument first, as IDispatch::Invoke wants them
};

HRESULT Call(IDispatch* object, const wchar_t* member, WORD flags, Args& args, VARIANT* result) {
  if (!object) return E_POINTER;
  std::wstring name(member);
  LPOLESTR names[] = {&name[0]};
  DISPID id = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.Data(), nullptr, args.Count(), 0};
  // IDispatch requires a property put to name its single value with DISPID_PROPERTYPUT.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  // Exception details are collected but dropped; only the HRESULT reaches the caller.
  win::UniqueExcepInfo ex;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, ex.Put(), nullptr);
}

ComPtr<IDispatch> AsObject(VARIANT* v) {
  // Anything other than a non-null dispatch pointer gives an empty pointer, which every caller
  // treats as failure.
  if (V_VT(v) != VT_DISPATCH || !V_DISPATCH(v)) return {};
  return win::AddReference(V_DISPATCH(v));
}

// The connection Conn.GetConnection hands out for the host.
ComPtr<IDispatch> HostConnection(const std::string& company, const std::string& app) {
  ComPtr<IDispatch> provider;
  if (FAILED(CoCreateInstance(CLSID_Conn, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, provider.PutVoid()))) return {};
  UniqueVariant connection, companyVar, appVar, ok;
  V_VT(companyVar.Get()) = VT_BSTR;
  V_BSTR(companyVar.Get()) = com::AnsiToBstr(company);
  V_VT(appVar.Get()) = VT_BSTR;
  V_BSTR(appVar.Get()) = com::AnsiToBstr(app);
  Args args;
  // The connection comes back through the first by-reference argument; the call's own result is
  // ignored, and only a failed call counts.
  args.Ref(connection.Get()).Ref(companyVar.Get()).Ref(appVar.Get());
  if (FAILED(Call(provider.Get(), L"GetConnection", DISPATCH_METHOD, args, ok.Put()))) return {};
  return AsObject(connection.Get());
}

// Field `field` of the first row of a read-only text command, with an optional text parameter.
std::optional<std::string> FirstRowField(const std::string& company, const std::string& app, const std::string& sql,
                                         const wchar_t* field, const std::string* parameter) {
  ComPtr<IDispatch> connection = HostConnection(company, app);
  if (!connection) return std::nullopt;
  CLSID commandClass;
  if (FAILED(CLSIDFromProgID(L"ADODB.Command", &commandClass))) return std::nullopt;
  ComPtr<IDispatch> command;
  if (FAILED(CoCreateInstance(commandClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, command.PutVoid()))) {
    return std::nullopt;
  }
  UniqueVariant ignored;
  {
    Args a;
    a.Object(connection.Get());
    // A put-by-reference is used because ActiveConnection is set to an object.
    if (FAILED(Call(command.Get(), L"ActiveConnection", DISPATCH_PROPERTYPUTREF, a, nullptr))) return std::nullopt;
  }
  {
    Args a;
    a.Text(sql);
    if (FAILED(Call(command.Get(), L"CommandText", DISPATCH_PROPERTYPUT, a, nullptr))) return std::nullopt;
  }
  {
    Args a;
    a.Long(1);  // adCmdText
    if (FAILED(Call(command.Get(), L"CommandType", DISPATCH_PROPERTYPUT, a, nullptr))) return std::nullopt;
  }
  // The one parameter fills the query's "?" placeholder.
  if (parameter) {
    UniqueVariant made, parameters;
    Args create;
    // Name, adVarChar, adParamInput, size, value.
    create.Text("PatientId")
        .Long(200)
        .Long(1)
        .Long(static_cast<LONG>(parameter->size() ? parameter->size() : 1))
        .Text(*parameter);
    // The size is at least 1, so an empty id gives size 1 and "12345" gives 5.
    if (FAILED(Call(command.Get(), L"CreateParameter", DISPATCH_METHOD, create, made.Put()))) return std::nullopt;
    Args none;
    if (FAILED(Call(command.Get(), L"Parameters", DISPATCH_PROPERTYGET, none, parameters.Put()))) return std::nullopt;
    ComPtr<IDispatch> list = AsObject(parameters.Get());
    ComPtr<IDispatch> p = AsObject(made.Get());
    Args append;
    append.Object(p.Get());
    if (!list || !p || FAILED(Call(list.Get(), L"Append", DISPATCH_METHOD, append, ignored.Put()))) return std::nullopt;
  }
  UniqueVariant rsVar;
  Args none;
  if (FAILED(Call(command.Get(), L"Execute", DISPATCH_METHOD, none, rsVar.Put()))) return std::nullopt;
  ComPtr<IDispatch> rs = AsObject(rsVar.Get());
  if (!rs) return std::nullopt;
  std::optional<std::string> result;
  UniqueVariant eof;
  // The field is read only when EOF is exactly false, so an empty result set leaves the result
  // empty.
  if (SUCCEEDED(Call(rs.Get(), L"EOF", DISPATCH_PROPERTYGET, none, eof.Put())) && V_VT(eof.Get()) == VT_BOOL &&
      V_BOOL(eof.Get()) == VARIANT_FALSE) {
    UniqueVariant fieldsVar, fieldVar, value;
    Args item;
    item.Text(com::WideToAnsi(field));
    if (SUCCEEDED(Call(rs.Get(), L"Fields", DISPATCH_PROPERTYGET, none, fieldsVar.Put()))) {
      ComPtr<IDispatch> fields = AsObject(fieldsVar.Get());
      if (fields &&
          SUCCEEDED(Call(fields.Get(), L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, item, fieldVar.Put()))) {
        ComPtr<IDispatch> f = AsObject(fieldVar.Get());
        if (f && SUCCEEDED(Call(f.Get(), L"Value", DISPATCH_PROPERTYGET, none, value.Put())) &&
            SUCCEEDED(VariantChangeType(value.Get(), value.Get(), 0, VT_BSTR))) {
          result = com::BstrToAnsi(V_BSTR(value.Get()));
        }
      }
    }
  }
  // The recordset is closed whether or not a field was read, and a failed close is ignored.
  Call(rs.Get(), L"Close", DISPATCH_METHOD, none, ignored.Put());
  return result;
}

}  // namespace

std::optional<std::string> AdoPatientDatabase::RootFolder(const std::string& company, const std::string& app) {
  // Gives the RootDirectory of the first row whose Status is 1.
  return FirstRowField(company, app, "SELECT * FROM Root_T WHERE Status =1;", L"RootDirectory", nullptr);
}

std::optional<std::int64_t> AdoPatientDatabase::PatientNumber(const std::string& company, const std::string& app,
                                                              const std::string& patientId) {
  auto text =
      FirstRowField(company, app, "SELECT * FROM Patient_T WHERE PersonNr_CH like ?;", L"PatientID", &patientId);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  // Leading blanks are skipped and parsing stops at the first non-digit, so "123abc" gives 123,
  // and a value past the 64-bit range is clamped to its limit.
  const long long number = std::strtoll(text->c_str(), &end, 10);
  // Text with no leading number, such as "abc", gives no value.
  if (end == text->c_str()) return std::nullopt;
  return number;
}

}  // namespace qx::link
