// The class factory built from a server's class table: only the classes in the table are
// served, each by its own create function, and the module stays in use while objects or class
// factories live or the server is locked.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "common/com/com_module.h"
#include "common/com/com_registration.h"
#include "common/win/com_handles.h"
#include "tests/com/com_test_support.h"

namespace qx::com {
namespace {

// Class IDs of the test only, never registered anywhere.
CLSID TestClass(unsigned long n) {
  CLSID id{};
  id.Data1 = 0x51a30000 + n;
  return id;
}
const CLSID kFirst = TestClass(1), kSecond = TestClass(2), kOther = TestClass(3);

int g_madeBy = 0;
HRESULT MakeFirst(REFIID, void** out) {
  g_madeBy = 1;
  *out = nullptr;
  return E_NOINTERFACE;
}
HRESULT MakeSecond(REFIID, void** out) {
  g_madeBy = 2;
  *out = nullptr;
  return E_NOINTERFACE;
}

const ComClass kClasses[] = {
    {&kFirst, "QxTest.First", "first", &MakeFirst, nullptr},
    {&kSecond, "QxTest.Second", "second", &MakeSecond, nullptr},
};
const ComClassTable kTable{kClasses, 2};

TEST(ComModule, ServesOnlyTheClassesOfItsTable) {
  win::ComPtr<IClassFactory> factory;
  EXPECT_EQ(GetClassObject(kTable, kOther, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);
  EXPECT_EQ(GetClassObject(kTable, kFirst, IID_IClassFactory, nullptr), E_POINTER);

  for (const auto& c : kClasses) {
    g_madeBy = 0;
    ASSERT_EQ(GetClassObject(kTable, *c.ClassId, IID_IClassFactory, factory.PutVoid()), S_OK);
    win::ComPtr<IUnknown> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(g_madeBy, c.Create == &MakeFirst ? 1 : 2);
    // No aggregation: an outer object is refused before anything is made.
    g_madeBy = 0;
    IUnknown* outer = factory.Get();
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, object.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(g_madeBy, 0);
  }
}

TEST(ComModule, InUseWhileLockedOrWhileObjectsOrFactoriesLive) {
  ASSERT_FALSE(ServerInUse());
  win::ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(kTable, kFirst, IID_IClassFactory, factory.PutVoid()), S_OK);
  // A caller that holds a factory to make objects later needs the server to stay loaded.
  EXPECT_TRUE(ServerInUse());
  factory->LockServer(TRUE);
  factory.Reset();
  EXPECT_TRUE(ServerInUse());
  ASSERT_EQ(GetClassObject(kTable, kFirst, IID_IClassFactory, factory.PutVoid()), S_OK);
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_FALSE(ServerInUse());
  // A factory asked for an interface it does not have is gone at once.
  win::ComPtr<IUnknown> none;
  EXPECT_EQ(GetClassObject(kTable, kFirst, IID_IDispatch, none.PutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(ServerInUse());
  ObjectCreated();
  EXPECT_TRUE(ServerInUse());
  ObjectDestroyed();
  EXPECT_FALSE(ServerInUse());
}

TEST(ComRegistration, VersionDependentProgIdBesideTheVersionIndependentOne) {
  const CLSID id = TestClass(7);
  const ComClass versioned{&id, "QxTest.Versioned", "versioned test class", &MakeFirst, nullptr, 2};
  ASSERT_EQ(RegisterComClass(GetModuleHandleA(nullptr), versioned), S_OK);
  const std::string key = "CLSID\\" + test::GuidText(id);
  EXPECT_EQ(test::ClassesText("QxTest.Versioned\\CLSID"), test::GuidText(id));
  EXPECT_EQ(test::ClassesText("QxTest.Versioned\\CurVer"), "QxTest.Versioned.2");
  EXPECT_EQ(test::ClassesText("QxTest.Versioned.2\\CLSID"), test::GuidText(id));
  EXPECT_EQ(test::ClassesText("QxTest.Versioned.2"), "versioned test class");
  EXPECT_EQ(test::ClassesText(key + "\\ProgID"), "QxTest.Versioned.2");
  EXPECT_EQ(test::ClassesText(key + "\\VersionIndependentProgID"), "QxTest.Versioned");
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(L"QxTest.Versioned.2", &found), S_OK);
  EXPECT_TRUE(IsEqualCLSID(found, id));

  UnregisterComClass(versioned);
  for (const char* gone : {"QxTest.Versioned\\CLSID", "QxTest.Versioned.2\\CLSID"}) {
    EXPECT_EQ(test::ClassesText(gone), "") << gone;
  }
  EXPECT_EQ(test::ClassesText(key + "\\ProgID"), "");
}

}  // namespace
}  // namespace qx::com
