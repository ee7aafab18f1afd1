// liblumora.so's configuration API, loaded by lumora-devhost with its access-control stand-in:
// the options are narrowed by each user's permissions, over real HTTP on 127.0.0.1.

#include "PluginTestSupport.h"

#include <DevHostProcess.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace LumoraTesting;
using Morvane::DevHostTests::DevHostProcess;

namespace
{
  // Each option that can be narrowed is on here, so a false in an answer comes from the user's
  // permissions and not from the configuration. The single label is absent from the roles
  // document, which shows whose labels were used.
  const char* const kUiOptions = R"({
    "EnableStudyList": true, "EnableViewerQuickButton": true, "EnableReportQuickButton": true,
    "EnableUpload": true, "EnableAddSeries": true, "EnableDicomModalities": true,
    "EnableDeleteResources": true, "EnableDownloadZip": true, "EnableDownloadDicomDir": true,
    "EnableDownloadDicomFile": true, "EnableModification": true, "EnableAnonymization": true,
    "EnableSendTo": true, "EnableApiViewMenu": true, "EnableSettings": true, "EnableShares": true,
    "EnableEditLabels": true, "EnablePermissionsEdition": true, "EnableLinkToLegacyUi": true,
    "AvailableLabels": ["configured-label"]
  })";

  // The first two roles differ only in "admin-permissions", which "all" does not include. The last
  // role has no permissions at all, so it must lose the whole table.
  const char* const kRoles = R"({
    "available-labels": ["teaching", "research"],
    "roles": {
      "administrator": {"permissions": ["all", "admin-permissions"], "authorized-labels": ["*"]},
      "everything":    {"permissions": ["all"], "authorized-labels": ["*"]},
      "consultant":    {"permissions": ["view", "download"], "authorized-labels": ["teaching"]},
      "nothing":       {"permissions": [], "authorized-labels": []}
    }
  })";

  // The options of the permission table, each with the permission that keeps it.
  const struct
  {
    // The name of the option under UiOptions, in the configuration as in the answer.
    const char* option;
    // The one permission, besides "all", that keeps the option on. "all" does not stand in for
    // "admin-permissions".
    const char* permission;
  } kTable[] = {
    {"EnableStudyList", "view"},
    {"EnableViewerQuickButton", "view"},
    {"EnableReportQuickButton", "view"},
    {"EnableUpload", "upload"},
    {"EnableAddSeries", "upload"},
    {"EnableDicomModalities", "q-r-remote-modalities"},
    {"EnableDeleteResources", "delete"},
    {"EnableDownloadZip", "download"},
    {"EnableDownloadDicomDir", "download"},
    {"EnableDownloadDicomFile", "download"},
    {"EnableModification", "modify"},
    {"EnableAnonymization", "anonymize"},
    {"EnableSendTo", "send"},
    {"EnableApiViewMenu", "api-view"},
    {"EnableSettings", "settings"},
    {"EnableShares", "share"},
    {"EnableEditLabels", "edit-labels"},
    {"EnablePermissionsEdition", "admin-permissions"},
  };

  // Makes one user for each role and derives the name and the token from the role: "consultant"
  // becomes "user of consultant" with the token "secret-of-consultant". The tests build the same
  // texts again, so a change here must be made there too.
  Json::Value Configuration()
  {
    Json::Value configuration;
    configuration["Plugins"].append(LUMORA_LIBRARY_PATH);
    configuration["Lumora"]["UiOptions"] = ParseJson(kUiOptions);
    configuration["Authorization"]["WebServiceRootUrl"] = "http://127.0.0.1/auth/";
    configuration["Authorization"]["CheckedLevel"] = "studies";
    configuration["DevHost"]["Roles"] = ParseJson(kRoles);
    for (const char* role : {"administrator", "everything", "consultant", "nothing"})
    {
      Json::Value user;
      user["Name"] = std::string("user of ") + role;
      user["Token"] = std::string("secret-of-") + role;
      user["Role"] = role;
      configuration["DevHost"]["Users"].append(user);
    }
    return configuration;
  }

  // The tests share one host process, started before the first and deleted after the last. They
  // only read from it, so their order does not matter; a test that changed the host's state would
  // affect the others.
  class LumoraWithAccessControl : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // The pointer is stored before the check, so that the teardown can still delete a host that
      // never became ready.
      host_ = new DevHostProcess(Configuration());
      ASSERT_TRUE(host_->WaitUntilReady()) << host_->GetStandardError();
    }

    static void TearDownTestSuite()
    {
      delete host_;
      host_ = nullptr;
    }

    // The configuration answer for a caller, once the host has said it started.
    static httplib::Result GetConfiguration(const httplib::Headers& headers)
    {
      httplib::Client client("127.0.0.1", host_->GetPort());
      client.set_read_timeout(10);
      // Bounds the waiting. Past the deadline the last answer is returned as it is, still without
      // "Plugins", and the caller's own expectations report the failure.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      for (;;)
      {
        httplib::Result result = client.Get("/ui/api/configuration", headers);
        // Only a 200 answer whose "Plugins" is still null is asked for again. A failed request or
        // another status is returned at once, so a refusal such as 401 is not retried for two
        // minutes. The test for a missing result comes first because the later ones dereference
        // it.
        if (!result || result->status != 200 || !ParseJson(result->body)["Plugins"].isNull() ||
            std::chrono::steady_clock::now() > deadline)
        {
          return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }

    static DevHostProcess* host_;
  };

  DevHostProcess* LumoraWithAccessControl::host_ = nullptr;
}

TEST_F(LumoraWithAccessControl, EachUserGetsTheOptionsOfTheirPermissionsAndTheirProfile)
{
  const struct
  {
    const char* role;
    std::vector<std::string> permissions;
  } users[] = {
    {"administrator", {"all", "admin-permissions"}},
    {"everything", {"all"}},
    {"consultant", {"view", "download"}},
    {"nothing", {}},
  };
  for (const auto& user : users)
  {
    httplib::Result result = GetConfiguration({{"token", std::string("secret-of-") + user.role}});
    ASSERT_TRUE(result && result->status == 200) << user.role;
    const Json::Value answer = ParseJson(result->body);
    const Json::Value& options = answer["UiOptions"];

    for (const auto& row : kTable)
    {
      bool granted = false;
      for (const std::string& permission : user.permissions)
      {
        // Works out the expected value from the table alone. The consultant holds "view" and
        // "download", so EnableStudyList stays and EnableUpload goes; "all" grants each row but
        // EnablePermissionsEdition, which needs its own permission.
        granted = granted || permission == row.permission ||
                  (permission == "all" && std::string(row.permission) != "admin-permissions");
      }
      EXPECT_EQ(granted, options[row.option].asBool()) << user.role << ": " << row.option;
    }
    // This option is not in the table: it is configured as true and yet must be off for each user,
    // the administrator included.
    EXPECT_FALSE(options["EnableLinkToLegacyUi"].asBool()) << user.role;
    EXPECT_EQ(ParseJson(R"(["teaching", "research"])"), options["AvailableLabels"])
      << user.role << ": the roles document's labels replace the configured ones";
    EXPECT_EQ(std::string("user of ") + user.role, answer["Profile"]["name"].asString());
    EXPECT_TRUE(answer["Tokens"]["RequiredForLinks"].asBool());
    EXPECT_TRUE(answer["Plugins"]["authorization"]["Enabled"].asBool());
  }
}

TEST_F(LumoraWithAccessControl, TheConfigurationNeedsCredentialsAndThePageBeforeTheLoginDoesNot)
{
  const struct
  {
    const char* what;
    const char* path;
    // Sent as they are; an empty list stands for a caller without credentials.
    httplib::Headers headers;
    int status;
  } cases[] = {
    {"no credentials", "/ui/api/configuration", {}, 401},
    {"credentials the stand-in does not know", "/ui/api/configuration", {{"token", "guess"}}, 401},
    {"the pre-login configuration", "/ui/api/pre-login-configuration", {}, 200},
    {"the application's page", "/ui/app/", {}, 200},
    {"the bearer form of a known user",
     "/ui/api/configuration",
     {{"Authorization", "Bearer secret-of-nothing"}},
     200},
  };
  for (const auto& c : cases)
  {
    httplib::Client client("127.0.0.1", host_->GetPort());
    httplib::Result result = client.Get(c.path, c.headers);
    // Separates a request that got no answer from one answered with the wrong status, and must
    // stop the test, since the next line dereferences the result.
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(c.status, result->status) << c.what;
  }
}

TEST_F(LumoraWithAccessControl, UsersAskingAtOnceEachGetTheirOwnAnswer)
{
  // The threads below call the client directly and do not wait for "Plugins" themselves, so the
  // start of the host has to be over before they begin.
  ASSERT_TRUE(GetConfiguration({{"token", "secret-of-nothing"}}));  // the host has started

  // Two users whose answers differ in the profile and in the options, asking in turn and at
  // once: an answer kept for one of them would reach the other.
  const struct
  {
    const char* role;
    bool upload;
  } users[] = {{"everything", true}, {"consultant", false}};
  // One list for each thread. A thread writes only to its own and the lists are read after the
  // joins, so no lock is needed.
  std::vector<std::string> failures[2];
  std::vector<std::thread> threads;
  for (size_t u = 0; u < 2; u++)
  {
    // The index is captured by value because the loop changes it while the threads run. The rest
    // is captured by reference and outlives them, as they are joined before the test ends.
    threads.emplace_back([&, u]() {
      httplib::Client client("127.0.0.1", host_->GetPort());
      client.set_read_timeout(10);
      for (int i = 0; i < 20; i++)
      {
        auto result = client.Get("/ui/api/configuration",
                                 {{"token", std::string("secret-of-") + users[u].role}});
        if (!result || result->status != 200)
        {
          failures[u].push_back("request failed");
          continue;
        }
        const Json::Value answer = ParseJson(result->body);
        // Both the name and the option are compared, so an answer that mixes one user's profile
        // with the other's options is caught as well.
        if (answer["Profile"]["name"].asString() != std::string("user of ") + users[u].role ||
            answer["UiOptions"]["EnableUpload"].asBool() != users[u].upload)
        {
          failures[u].push_back(result->body);
        }
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }
  // The message is evaluated only when the expectation fails, that is when the list has an entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(failures[0].empty()) << users[0].role << ": " << failures[0].front();
  EXPECT_TRUE(failures[1].empty()) << users[1].role << ": " << failures[1].front();
}
