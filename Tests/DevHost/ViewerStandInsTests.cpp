// The pages of the pretended web viewers: each shows the page and the arguments it was opened
// with, escaped; a viewer that is not pretended has no page.
#include "DevHostProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

using namespace Morvane::DevHostTests;

TEST(ViewerStandIns, ShowWhatTheyWereAskedToOpenEscapedAndOnlyWhenPretended)
{
  Json::Value configuration;
  configuration["DevHost"]["Extensions"][0]["ID"] = "tiber-viewer";
  configuration["DevHost"]["Extensions"][1]["ID"] = "ravelo-viewer";
  DevHostProcess host(configuration);
  ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
  httplib::Client client("127.0.0.1", host.GetPort());

  const struct
  {
    const char* target;
    int status;
    const char* present;
    const char* absent;
  } cases[] = {
    { "/tiber-viewer/index.html?study=1.2.3", 200, "<li data-argument=\"study\">1.2.3</li>", nullptr },
    { "/ravelo-app/app/index.html?series=abc&study=def", 200, "<li data-argument=\"series\">abc</li>", nullptr },
    { "/tiber-viewer/index.html?study=%3Cscript%3Ealert(1)%3C%2Fscript%3E", 200, "&lt;script&gt;alert(1)&lt;/script&gt;",
      "<script>" },
    { "/volview/index.html?urls=x", 404, nullptr, nullptr },
  };
  for (const auto& c : cases)
  {
    auto result = client.Get(c.target);
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(c.status, result->status) << c.target;
    if (c.present != nullptr)
    {
      EXPECT_NE(std::string::npos, result->body.find(c.present)) << c.target << "\n" << result->body;
    }
    if (c.absent != nullptr)
    {
      EXPECT_EQ(std::string::npos, result->body.find(c.absent)) << c.target << "\n" << result->body;
    }
  }
  EXPECT_EQ(0, host.Stop()) << host.GetStandardError();
}
