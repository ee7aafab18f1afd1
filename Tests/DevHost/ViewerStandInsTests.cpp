// The pages of the pretended web viewers: each names what its address asks it to open and shows
// its arguments, escaped, with credentials only by name; a viewer that is not pretended has no
// page.
#include "DevHostProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

using namespace Morvane::DevHostTests;

TEST(ViewerStandIns, ShowWhatTheyWereAskedToOpenEscapedAndOnlyWhenPretended)
{
  Json::Value configuration;
  // The loop below turns these ids into the list DevHost.Extensions, one object with an "ID" per
  // viewer. The viewers slidescope and meddream are left out on purpose: their rows in the table
  // expect 404.
  const char* const pretended[] = {"tiber-viewer", "ravelo-viewer", "ohif", "volview"};
  for (const char* id : pretended)
  {
    Json::Value extension;
    extension["ID"] = id;
    configuration["DevHost"]["Extensions"].append(extension);
  }
  DevHostProcess host(configuration);
  // A host that does not come up ends the test here with its own error output, before a client is
  // built on its port.
  ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
  httplib::Client client("127.0.0.1", host.GetPort());

  const struct
  {
    const char* target;
    int status;
    std::vector<std::string> present;
    // A fragment that must not occur in the page, or null when the row has nothing to exclude.
    const char* absent;
  } cases[] = {
    {"/tiber-viewer/index.html?study=1.2.3",
     200,
     {"<h1 id=\"viewer\">tiber-viewer</h1>",
      "<li data-level=\"study\" data-by=\"StudyInstanceUID\">1.2.3</li>",
      "<li data-argument=\"study\">1.2.3</li>"},
     nullptr},
    {"/ravelo-app/app/index.html?series=abc&study=def",
     200,
     {"<h1 id=\"viewer\">ravelo-viewer</h1>", "<p id=\"page\">/ravelo-app/app/index.html</p>",
      "<li data-level=\"series\" data-by=\"ID\">abc</li>",
      "<li data-level=\"study\" data-by=\"ID\">def</li>"},
     nullptr},
    {"/ohif/viewer?url=../studies/s-1/ohif-dicom-json",
     200,
     {"<li data-level=\"study\" data-by=\"ID\" data-address=\"../studies/s-1/ohif-dicom-json\">"
      "s-1</li>"},
     nullptr},
    {"/tiber-viewer/index.html?study=%3Cscript%3Ealert(1)%3C%2Fscript%3E%22",
     200,
     {"&lt;script&gt;alert(1)&lt;/script&gt;&quot;"},
     "<script>alert"},
    {"/tiber-viewer/index.html?study=1.2&token=secret-of-the-link",
     200,
     {"<li data-argument=\"token\">(given)</li>"},
     "secret-of-the-link"},
    {"/slidescope/app/viewer.html?series=x", 404, {}, nullptr},
    {"/meddream/?study=1.2", 404, {}, nullptr},
  };
  for (const auto& c : cases)
  {
    auto result = client.Get(c.target);
    // httplib's result is empty when no response came back, so it has to be tested before the
    // status and the body are read through it.
    ASSERT_TRUE(result) << c.target;
    EXPECT_EQ(c.status, result->status) << c.target;
    for (const std::string& text : c.present)
    {
      EXPECT_NE(std::string::npos, result->body.find(text)) << c.target << "\n" << result->body;
    }
    // The null check is needed because std::string::find must not be given a null pointer.
    if (c.absent != nullptr)
    {
      EXPECT_EQ(std::string::npos, result->body.find(c.absent)) << c.target << "\n" << result->body;
    }
  }
  // The host's exit status is part of the test: it has to end with 0 after serving the pages and
  // the 404 answers.
  EXPECT_EQ(0, host.Stop()) << host.GetStandardError();
}
