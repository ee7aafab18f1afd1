#include "PluginTestSupport.h"

#include <PluginState.h>

#include <atomic>
#include <thread>

using namespace LumoraTesting;

// Readers on the HTTP threads must see the sibling description and the user-profile flag as one
// pair. Two pairs are published in turn: {"authorization" listed, flag true} and {nothing, false}.
// Each reader checks that "Plugins" and "Tokens.RequiredForLinks" of one answer agree.
TEST_F(PluginTest, ConfigurationAnswersNeverMixTwoPublishedStates)
{
  Restart(WithSection("{}"));
  Host().AnswerGet("/auth/user/profile", R"({"permissions": ["all"]})");
  InitializeOrFail();

  const Json::Value withProfiles = ParseJson(R"({"authorization": {"Enabled": true}})");
  const Json::Value withoutProfiles = ParseJson(R"({"dicom-web": {"Enabled": true}})");

  // Every reader answers all its rounds while the states change under it: the writer publishes
  // until the last reader is done (and at least 2000 times), whatever the order the threads
  // are given the processor in.
  const int kRounds = 300;
  const int kReaders = 4;
  std::atomic<int> readersDone(0);
  std::atomic<int> mixed(0);
  std::atomic<int> answered(0);

  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; i++)
  {
    readers.emplace_back([&]() {
      for (int round = 0; round < kRounds; round++)
      {
        const RouteAnswer answer = Host().InvokeRoute("/ui/api/configuration");
        if (answer.result != 0)
        {
          mixed++;
          continue;
        }
        const Json::Value configuration = ParseJson(answer.body);
        const bool listed = configuration["Plugins"].isMember("authorization");
        const bool required = configuration["Tokens"]["RequiredForLinks"].asBool();
        const bool profile = configuration.isMember("Profile");
        if (configuration["Plugins"].isNull() ? (required || profile)
                                              : (listed != required || listed != profile))
        {
          mixed++;
        }
        answered++;
      }
      readersDone++;
    });
  }

  for (int round = 0; round < 2000 || readersDone < kReaders; round++)
  {
    if (round % 2 == 0)
    {
      Lumora::PublishSiblingState(withProfiles, true);
    }
    else
    {
      Lumora::PublishSiblingState(withoutProfiles, false);
    }
  }

  for (std::thread& reader : readers)
  {
    reader.join();
  }

  EXPECT_EQ(0, mixed.load());
  EXPECT_EQ(kRounds * kReaders, answered.load());
}

// The real writer, the change callback, racing the readers once as it does at start-up.
TEST_F(PluginTest, TheStartedNotificationRacesReadersSafely)
{
  Restart(WithSection(
    "{}", R"("Authorization": {"WebServiceRootUrl": "http://a/", "CheckedLevel": "studies"})"));
  Host().AnswerGet("/plugins", R"(["authorization", "dicom-web"])");
  Host().AnswerGet("/auth/user/profile", R"({"permissions": ["view"]})");
  InitializeOrFail();

  std::atomic<bool> go(false);
  std::atomic<int> inconsistent(0);
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; i++)
  {
    readers.emplace_back([&]() {
      while (!go)
      {
        std::this_thread::yield();
      }
      for (int round = 0; round < 100; round++)
      {
        // Either null with the flag false, or the full description with the flag true.
        const auto state = Lumora::ReadSiblingState();
        if (state->pluginsConfiguration_.isNull() == state->hasUserProfile_)
        {
          inconsistent++;
        }
        const RouteAnswer answer = Host().InvokeRoute("/ui/api/configuration");
        if (answer.result != 0)
        {
          inconsistent++;
        }
      }
    });
  }

  go = true;
  EXPECT_EQ(0, NotifyStarted());
  for (std::thread& reader : readers)
  {
    reader.join();
  }

  EXPECT_EQ(0, inconsistent.load());
  EXPECT_TRUE(Lumora::ReadSiblingState()->hasUserProfile_);
  EXPECT_TRUE(ParseJson(Host().InvokeRoute("/ui/api/configuration").body).isMember("Profile"));
}
