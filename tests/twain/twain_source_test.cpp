// Our source driven through the standard manager by a TWAIN application of the tests' own, with
// the simulated sensor.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/twain/twain_session.h"

namespace qx::testing {
namespace {

class Installed : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(InstallForTests(reason)) << reason;
  }
};
const auto* const kInstalled = ::testing::AddGlobalTestEnvironment(new Installed);

class TwainSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.OpenManager());
    ASSERT_TRUE(app.FindSource()) << "the manager does not list our source";
  }
  void Open() { ASSERT_EQ(app.OpenSource(), TWRC_SUCCESS) << "condition " << app.Condition(); }

  TwainSession app;
};

TEST_F(TwainSource, IsListedWithItsIdentityAndOpensAndCloses) {
  const TW_IDENTITY& id = app.Source();
  EXPECT_STREQ(id.Manufacturer, "Quendrix");
  EXPECT_STREQ(id.ProductFamily, "QRT4400X");
  EXPECT_EQ(id.ProtocolMajor, 2);
  EXPECT_TRUE(id.SupportedGroups & DF_DS2);
  EXPECT_TRUE(id.SupportedGroups & DG_IMAGE);
  Open();
  EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
}

}  // namespace
}  // namespace qx::testing
