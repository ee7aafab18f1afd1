#include "LogRedaction.h"

#include "Logging.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace Morvane;

TEST(LogRedaction, HidesCredentialsAndLeavesTheRestAlone)
{
  struct Case
  {
    const char* what;
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
    {"first query parameter", "GET /ui/app/?token=abc.def -> 200", "GET /ui/app/?token=*** -> 200"},
    {"later parameter, others kept", "GET /a?x=1&auth-token=s3cr3t&y=2",
     "GET /a?x=1&auth-token=***&y=2"},
    {"names without case", "GET /a?Authorization=Bearer%20xyz&TOKEN=q",
     "GET /a?Authorization=***&TOKEN=***"},
    {"a password field", "POST /login user=ann&password=hunter2",
     "POST /login user=ann&password=***"},
    {"value up to the fragment", "/a?token=abc#frag", "/a?token=***#frag"},
    {"inside quotes", "redirect to \"/b?token=abc\" refused",
     "redirect to \"/b?token=***\" refused"},
    {"several in one line", "/a?token=1 then /b?token=2", "/a?token=*** then /b?token=***"},
    {"URL user information", "GET http://ann:hunter2@10.0.0.1:8042/x",
     "GET http://ann:***@10.0.0.1:8042/x"},
    {"user without password", "http://ann@host/x", "http://ann@host/x"},
    {"longer names are other parameters", "/a?mytoken=1&token_type=2&tokens=3",
     "/a?mytoken=1&token_type=2&tokens=3"},
    {"empty value", "/a?token=&x=1", "/a?token=&x=1"},
    {"nothing to hide", "Root URI to the Lumora application: /ui/",
     "Root URI to the Lumora application: /ui/"},
    {"the at sign outside an address", "mail ann@example.org about a:b",
     "mail ann@example.org about a:b"},
  };
  for (const Case& c : cases)
  {
    std::string line(c.line);
    Logging::RedactSecrets(line);
    EXPECT_EQ(c.expected, line) << c.what;
  }
}

TEST(LogRedaction, EveryLevelOfTheStandaloneLogIsRedacted)
{
  LogCapture log;
  Logging::EnableTraceLevel(true);
  LOG(ERROR) << "GET /e?token=secret-e";
  LOG(WARNING) << "GET /w?auth-token=secret-w";
  LOG(INFO) << "GET /i?authorization=secret-i";
  LOG(TRACE) << "GET /t?token=secret-t";
  Logging::EnableTraceLevel(false);

  const std::string all = log.ErrorText() + log.WarningText() + log.InfoText();
  EXPECT_NE(std::string::npos, all.find("GET /e?token=***"));
  EXPECT_NE(std::string::npos, all.find("GET /w?auth-token=***"));
  EXPECT_NE(std::string::npos, all.find("GET /i?authorization=***"));
  EXPECT_NE(std::string::npos, all.find("GET /t?token=***"));
  EXPECT_EQ(std::string::npos, all.find("secret-"));
}
