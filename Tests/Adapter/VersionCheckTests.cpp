/*
 * Checks the version comparison twice: as a plain function over texts, then against the version a
 * fake host announces. The check returns a bool and logs nothing, while the report turns a failed
 * check into an error line.
 */
#include "AdapterFixture.h"

using namespace MorvanePlugins;

TEST(CheckMinimalVersion, ComparesLikeTheHostsVersionText)
{
  // Numbers are compared from the left and the first difference decides: 2.0.0 passes against
  // 1.11.0 on its major number, while 1.10.9 fails because 10 is below 11, whatever the 9.
  // "mainline" passes any requirement, but only in lower case.
  const struct
  {
    const char* version;
    uint32_t major, minor, revision;
    bool expected;
  } cases[] = {
    {"mainline", 1, 11, 0, true},
    {"mainline", 99, 99, 99, true},
    {"1.11.0", 1, 11, 0, true},
    {"1.10.9", 1, 11, 0, false},
    {"1.12", 1, 11, 0, true},  // two numbers: revision 0
    {"2.0.0", 1, 11, 0, true},
    {"0.99.99", 1, 11, 0, false},
    {"1.11", 1, 11, 1, false},
    {"1.11.0-beta", 1, 11, 0, true},  // characters after the third number are ignored
    {"1.11.2", 1, 11, 1, true},
    {"1.11.0", 1, 11, 1, false},
    {"12345.1.1", 1, 11, 0, false},  // four characters per number: 1234, then no dot
    {"1234.1.1", 1, 11, 0, true},
    {"-1.11.0", 1, 11, 0, false},
    {"1.-2.0", 1, 0, 0, false},
    {"", 1, 11, 0, false},
    {"Mainline", 0, 0, 0, false},
    {"v1.11.0", 1, 11, 0, false},
    {"1", 0, 0, 0, false},
  };

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.expected, CheckMinimalVersion(c.version, c.major, c.minor, c.revision))
      << c.version << " against " << c.major << "." << c.minor << "." << c.revision;
  }
}


TEST(CheckMinimalMorvaneVersion, NeedsAContext)
{
  FakeHostTesting::FakeHost host("1.9.2");
  // Without a context even 0.0.0 is not met, because there is no version to compare; the report
  // throws instead.
  EXPECT_FALSE(CheckMinimalMorvaneVersion(0, 0, 0));
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls,
            ThrownCode([] { ReportMinimalMorvaneVersion(1, 11, 0); }));
  EXPECT_EQ(0u, host.CallCount());
}


class OldHostTest : public AdapterTest
{
protected:
  OldHostTest() : AdapterTest("1.9.2") {}
};


TEST_F(OldHostTest, ChecksAndReportsTheHostVersion)
{
  EXPECT_FALSE(CheckMinimalMorvaneVersion(1, 11, 0));
  EXPECT_TRUE(CheckMinimalMorvaneVersion(1, 9, 2));
  EXPECT_TRUE(Errors().empty());  // the check itself logs nothing

  ReportMinimalMorvaneVersion(1, 11, 0);
  EXPECT_EQ(
    std::vector<std::string>{
      "Your version of the Morvane core (1.9.2) is too old to run this plugin "
      "(version 1.11.0 is required)"},
    Errors());
}
