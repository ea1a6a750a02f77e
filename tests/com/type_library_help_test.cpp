// Every method and property of the two type libraries carries a help string: object browsers,
// IntelliSense and tlbimp's documentation show it to the integrator.
#include <gtest/gtest.h>
#include <windows.h>

#include <oleauto.h>

#include <set>
#include <string>

#include "common/text/ansi.h"
#include "common/win/com_handles.h"

namespace qx::com::test {
namespace {

using win::ComPtr;
using win::UniqueBstr;

std::string Text(BSTR b) {
  return b ? Utf16ToAnsi(std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b))) : "";
}

// IUnknown's and IDispatch's members: the dispatch view of a dual interface lists them too.
const std::set<std::string> kInherited = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                                          "GetTypeInfo",    "GetIDsOfNames", "Invoke"};

// The members without a help string, as "Interface.Member"; `members` counts those looked at.
std::set<std::string> MembersWithoutHelp(const wchar_t* library, int& members) {
  std::set<std::string> missing;
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLibEx(library, REGKIND_NONE, lib.Put()), S_OK);
  if (!lib) return {"(no type library)"};
  for (UINT index = 0; index < lib->GetTypeInfoCount(); ++index) {
    ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(index, info.Put()))) continue;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) continue;
    const bool isInterface = attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH;
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    if (!isInterface) continue;
    UniqueBstr interfaceName;
    info->GetDocumentation(MEMBERID_NIL, interfaceName.Put(), nullptr, nullptr, nullptr);
    for (WORD f = 0; f < functions; ++f) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(f, &desc))) continue;
      UniqueBstr name, help;
      info->GetDocumentation(desc->memid, name.Put(), help.Put(), nullptr, nullptr);
      info->ReleaseFuncDesc(desc);
      if (kInherited.count(Text(name.Get()))) continue;
      ++members;
      if (Text(help.Get()).empty()) missing.insert(Text(interfaceName.Get()) + "." + Text(name.Get()));
    }
  }
  return missing;
}

TEST(TypeLibraries, EveryMethodAndPropertyHasAHelpString) {
  for (const wchar_t* library : {QX_CONN_DLL, QX_LINK_DLL}) {
    int members = 0;
    const auto missing = MembersWithoutHelp(library, members);
    std::string names;
    for (const auto& name : missing) names += name + " ";
    EXPECT_TRUE(missing.empty()) << Utf16ToAnsi(reinterpret_cast<const char16_t*>(library)) << ": " << names;
    EXPECT_GT(members, 10);
  }
}

}  // namespace
}  // namespace qx::com::test
