/*
 * Checks, over HTTP and through the host's error output, how a running host presents its
 * extensions: one that loads, one that refuses to start, one that is only pretended, and the entry
 * of the built-in interface. HostWithTestExtension supplies the host, and the tests query it with
 * GetJson or a client from MakeClient and compare the answers with fixed values. Those values,
 * such as names, versions and ports, have to agree with the fixture and the test extension, so
 * they must be changed together.
 */
#include "HostFixture.h"

#include <chrono>
#include <thread>

using namespace Morvane::DevHostTests;

TEST_F(HostWithTestExtension, ListsLoadedAndPretendedExtensions)
{
  Json::Value list = GetJson("/plugins");
  ASSERT_TRUE(list.isArray());
  std::vector<std::string> ids;
  for (const Json::Value& id : list)
  {
    ids.push_back(id.asString());
  }
  // The failed extension is gone; the built-in interface's own entry comes last.
  EXPECT_EQ((std::vector<std::string>{"devhost-test", "dicom-web", "explorer.js"}), ids);
}

TEST_F(HostWithTestExtension, DescribesEachExtension)
{
  // The test extension gives its root as "/test/app/".
  Json::Value loaded = GetJson("/plugins/devhost-test");
  EXPECT_EQ("devhost-test", loaded["ID"].asString());
  EXPECT_EQ("1.2.3", loaded["Version"].asString());
  EXPECT_EQ("Routes that test the host", loaded["Description"].asString());
  // The leading slash has turned into "../", which leads to the same place when followed from a
  // page in /app/.
  EXPECT_EQ("../test/app/", loaded["RootUri"].asString());
  EXPECT_TRUE(loaded["ExtendsMorvaneExplorer"].asBool());

  Json::Value pretended = GetJson("/plugins/dicom-web");
  EXPECT_EQ("1.18", pretended["Version"].asString());
  EXPECT_EQ("../dicom-web/app/", pretended["RootUri"].asString());
  // The member has to be absent, not just false.
  EXPECT_FALSE(pretended.isMember("ExtendsMorvaneExplorer"));

  // An extension that failed to start is answered just like a name that never existed, with 404.
  GetJson("/plugins/devhost-failing", 404);
  GetJson("/plugins/nothing-like-this", 404);
}

TEST_F(HostWithTestExtension, ServesTheScriptsAndTheStandInPage)
{
  auto script = MakeClient()->Get("/plugins/explorer.js");
  ASSERT_TRUE(script);
  EXPECT_NE(std::string::npos, script->body.find("console.log('devhost-test');"));

  auto page = MakeClient()->Get("/app/explorer.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(200, page->status);
  // Position 0 means that the header starts with text/html; a charset may follow.
  EXPECT_EQ(0u, page->get_header_value("Content-Type").find("text/html"));
  // Root URIs are relative to /app/, the page's own folder: linked as they are.
  EXPECT_NE(std::string::npos, page->body.find("href=\"../test/app/\""));
  EXPECT_NE(std::string::npos, page->body.find("dicom-web"));
  EXPECT_NE(std::string::npos, page->body.find("<title>Host under test</title>"));
}

TEST_F(HostWithTestExtension, ReportsSystemAndStatistics)
{
  Json::Value system = GetJson("/system");
  EXPECT_EQ("Host under test", system["Name"].asString());
  EXPECT_EQ("1.12.9", system["Version"].asString());
  // A lower bound, so a higher API version passes too.
  EXPECT_GE(system["ApiVersion"].asInt(), 22);
  EXPECT_EQ("TESTAET", system["DicomAet"].asString());
  EXPECT_EQ(4343, system["DicomPort"].asInt());
  EXPECT_EQ(100, system["MaximumStorageSize"].asInt());
  EXPECT_EQ(0, system["MaximumPatientCount"].asInt());
  EXPECT_EQ("Recycle", system["MaximumStorageMode"].asString());
  EXPECT_FALSE(system["OverwriteInstances"].asBool());
  EXPECT_FALSE(system["StorageCompression"].asBool());
  EXPECT_TRUE(system["IngestTranscoding"].isString());

  // A fresh storage: nothing counted, whether the archive or the host's fallback answers.
  Json::Value statistics = GetJson("/statistics");
  for (const char* counter : {"CountPatients", "CountStudies", "CountSeries", "CountInstances"})
  {
    EXPECT_EQ(0, statistics[counter].asInt()) << counter;
  }
}

TEST_F(HostWithTestExtension, NotifiesHostStartedOnceAfterListening)
{
  Json::Value changes;
  // Polls every 50 ms for up to 120 seconds, because the notification may come after the host has
  // begun to answer requests. If none arrives, the list is still empty and the size check below
  // fails.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       std::chrono::steady_clock::now() < deadline;)
  {
    changes = GetJson("/test/changes");
    if (!changes.empty())
    {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(1u, changes.size()) << "the failed extension's callback was withdrawn";
  EXPECT_EQ(10, changes[0]["type"].asInt());
  EXPECT_EQ(4, changes[0]["level"].asInt());
  EXPECT_TRUE(changes[0]["listening"].asBool()) << "the callback could connect to the HTTP port";
}

TEST_F(HostWithTestExtension, LogsWhatExtensionsSay)
{
  // Twice, so that the unknown service is seen twice but reported once.
  GetJson("/test/tools?path=x&data=");
  GetJson("/test/tools?path=x&data=");

  const std::string log = GetHost().GetStandardError();
  EXPECT_NE(std::string::npos, log.find("devhost-test] host version 1.12.9"));
  EXPECT_NE(std::string::npos, log.find("I ")) << log;
  EXPECT_NE(std::string::npos,
            log.find("devhost-test TestExtension.cpp:42] logged with its origin"));
  EXPECT_NE(std::string::npos, log.find("devhost-failing] devhost-failing refuses to start"));
  EXPECT_NE(std::string::npos, log.find("\"devhost-failing\""))
    << "the failed initialization is reported";

  const std::string unknown = "called the service 987654";
  const size_t first = log.find(unknown);
  // The message must occur exactly once: the second search starts one character after the first
  // hit and has to find nothing.
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, log.find(unknown, first + 1));
}
