// The host's modalities and peers over HTTP, and C-ECHO between two dev hosts.
#include "DevHostProcess.h"
#include "HostFixture.h"

#include "Configuration/Configuration.h"
#include "MorvaneException.h"
#include "NodeRoutes/NodeDirectory.h"
#include "NodeRoutes/NodeSettings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::DevHostTests;

namespace
{
  // The three values differ, so a failed search in ListsPeersWithoutTheirSecrets tells which one
  // came back.
  const char* const kPeerPassword = "peer-secret-1";
  const char* const kObjectPeerPassword = "peer-secret-2";
  const char* const kHeaderSecret = "Bearer header-secret-3";

  // Builds the list form of a modality, where position gives the meaning: title, host, port. The
  // port goes in as a number here, while the object form in SetUpTestSuite writes it as text.
  Json::Value Modality(const std::string& aet, uint16_t port)
  {
    Json::Value modality(Json::arrayValue);
    modality.append(aet);
    modality.append("127.0.0.1");
    modality.append(port);
    return modality;
  }

  // Two hosts that echo each other: "Echoing" knows "Answering" under several names, and
  // peers in both forms, with secrets that must never come back.
  class TwoDevHosts : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Chosen before either configuration is built, because the answering host listens on it and
      // the echoing host's modalities point to it.
      const uint16_t answeringPort = FindFreePort();
      Json::Value answering;
      answering["DicomAet"] = "ANSWERING";
      answering["DicomPort"] = answeringPort;
      answering["DicomServerEnabled"] = true;
      answering_.reset(new DevHostProcess(answering));

      Json::Value echoing;
      echoing["DicomAet"] = "ECHOING";
      echoing["DicomPort"] = FindFreePort();
      echoing["DicomServerEnabled"] = true;
      echoing["DicomScuTimeout"] = 2;
      // Four entries, three of them on the answering port. Only "nobody" points elsewhere.
      Json::Value& modalities = echoing["DicomModalities"];
      modalities["answering host"] = Modality("ANSWERING", answeringPort);
      // The port is right and the title is not, so the connection succeeds and it is the listener
      // that refuses. "nobody" below fails earlier, at the connection itself.
      modalities["wrong title"] = Modality("NOTANSWERING", answeringPort);
      modalities["nobody"] = Modality("NOBODY", FindFreePort());
      modalities["as object"]["AET"] = "ANSWERING";
      modalities["as object"]["Host"] = "127.0.0.1";
      // Text on purpose: ListsModalitiesByNameOrWithTheirConfiguration expects it to come back as
      // the same number as in the list form.
      modalities["as object"]["Port"] = std::to_string(answeringPort);
      modalities["as object"]["Manufacturer"] = "Vendor";
      modalities["as object"]["AllowStore"] = false;

      Json::Value& peers = echoing["Peers"];
      // The list form of a peer is URL, user name, password, in this order. The tests here read
      // the peers back and never contact them, so nothing has to listen on ports 1 and 2.
      peers["listed"].append("http://127.0.0.1:1/");
      peers["listed"].append("alice");
      peers["listed"].append(kPeerPassword);
      peers["described"]["Url"] = "http://127.0.0.1:2/";
      peers["described"]["Username"] = "bob";
      peers["described"]["Password"] = kObjectPeerPassword;
      peers["described"]["CertificateKeyPassword"] = kObjectPeerPassword;
      peers["described"]["HttpHeaders"]["Authorization"] = kHeaderSecret;
      peers["described"]["Timeout"] = 7;
      echoing_.reset(new DevHostProcess(echoing));

      // Both processes are launched before the first wait, so they start up side by side. If a
      // wait fails, the assertion leaves this function with both pointers set, and
      // TearDownTestSuite can still stop them.
      ASSERT_TRUE(answering_->WaitUntilReady()) << answering_->GetStandardError();
      ASSERT_TRUE(echoing_->WaitUntilReady()) << echoing_->GetStandardError();
    }

    static void TearDownTestSuite()
    {
      // Goes through the addresses of the static pointers, so that the reset below empties the
      // members themselves. The echoing host, which is the one that calls the other, stops first.
      for (auto* host : {&echoing_, &answering_})
      {
        if (*host)
        {
          EXPECT_EQ(0, (*host)->Stop()) << (*host)->GetStandardError();
          host->reset();
        }
      }
    }

    // Opens a new client for each request. The result is empty when no answer came, so callers
    // test it before they read the status.
    static httplib::Result Get(const std::string& path)
    {
      httplib::Client client("127.0.0.1", echoing_->GetPort());
      client.set_read_timeout(30);
      return client.Get(path);
    }

    // For routes that must answer 200. Without an answer it records a failure and returns null, so
    // the caller's later comparisons run on null instead of on a missing response.
    static Json::Value GetJson(const std::string& path)
    {
      auto result = Get(path);
      if (!result)
      {
        ADD_FAILURE() << "no answer to " << path;
        return Json::Value();
      }
      EXPECT_EQ(200, result->status) << path << "\n" << result->body;
      return ParseJson(result->body);
    }

    // The name goes into the path as it is, so the caller must encode it: "answering host" is
    // passed as "answering%20host".
    static httplib::Result Echo(const std::string& encodedName, const std::string& body = "{}")
    {
      httplib::Client client("127.0.0.1", echoing_->GetPort());
      client.set_read_timeout(30);
      return client.Post("/modalities/" + encodedName + "/echo", body, "application/json");
    }

    static std::unique_ptr<DevHostProcess> answering_;
    static std::unique_ptr<DevHostProcess> echoing_;
  };

  std::unique_ptr<DevHostProcess> TwoDevHosts::answering_;
  std::unique_ptr<DevHostProcess> TwoDevHosts::echoing_;
}

TEST_F(TwoDevHosts, ListsModalitiesByNameOrWithTheirConfiguration)
{
  // Arrays compare in order, so the names must come sorted: "as object" is second here although
  // SetUpTestSuite adds it last.
  EXPECT_EQ(ParseJson("[\"answering host\", \"as object\", \"nobody\", \"wrong title\"]"),
            GetJson("/modalities"));

  const Json::Value expanded = GetJson("/modalities?expand");
  ASSERT_TRUE(expanded.isObject());
  EXPECT_EQ(4u, expanded.size());
  const Json::Value& listed = expanded["answering host"];
  EXPECT_EQ("ANSWERING", listed["AET"].asString());
  EXPECT_EQ("127.0.0.1", listed["Host"].asString());
  // The port is chosen at run time and not kept by the fixture, so its type is checked here and
  // its value is compared between the two forms below.
  EXPECT_TRUE(listed["Port"].isIntegral()) << listed.toStyledString();
  // The list form names no manufacturer, so this is the default the host fills in.
  EXPECT_EQ("Generic", listed["Manufacturer"].asString());

  // The object form keeps every key it was given; its port, written as text, is a number.
  const Json::Value& described = expanded["as object"];
  // Json::Value equality compares types as well as values, so a port left as text would not match.
  EXPECT_EQ(listed["Port"], described["Port"]);
  EXPECT_EQ("Vendor", described["Manufacturer"].asString());
  EXPECT_EQ(false, described["AllowStore"].asBool());

  // The route for one modality must answer the same object as the expanded list.
  EXPECT_EQ(described, GetJson("/modalities/as%20object"));
  EXPECT_EQ(GetJson("/modalities"), GetJson("/modalities?expand=false"));
}

TEST_F(TwoDevHosts, ListsPeersWithoutTheirSecrets)
{
  EXPECT_EQ(ParseJson("[\"described\", \"listed\"]"), GetJson("/peers"));

  const Json::Value expanded = GetJson("/peers?expand");
  EXPECT_EQ("http://127.0.0.1:1/", expanded["listed"]["Url"].asString());
  EXPECT_EQ("alice", expanded["listed"]["Username"].asString());
  EXPECT_EQ(7, expanded["described"]["Timeout"].asInt());
  // Of the headers only the names are answered, as an array; the configured object also held the
  // value.
  EXPECT_EQ(ParseJson("[\"Authorization\"]"), expanded["described"]["HttpHeaders"]);
  for (const char* name : {"listed", "described"})
  {
    // Reading a missing member of a const Json::Value gives null, so this holds whether the
    // password is left out or answered as null.
    EXPECT_TRUE(expanded[name]["Password"].isNull()) << name;
    EXPECT_EQ(expanded[name], GetJson(std::string("/peers/") + name));
  }

  // Searches the raw bodies, so a secret is found under whatever key it appears, including
  // CertificateKeyPassword, which the checks above do not look at.
  for (const char* path : {"/peers?expand", "/peers/listed", "/peers/described"})
  {
    auto result = Get(path);
    ASSERT_TRUE(result) << path;
    for (const char* secret : {kPeerPassword, kObjectPeerPassword, kHeaderSecret})
    {
      EXPECT_EQ(std::string::npos, result->body.find(secret)) << path << " answers " << secret;
    }
  }
}

TEST_F(TwoDevHosts, AnswersUnknownNamesWithNotFound)
{
  httplib::Client client("127.0.0.1", echoing_->GetPort());
  httplib::Result results[] = {client.Get("/modalities/unknown"), client.Get("/peers/unknown"),
                               client.Post("/modalities/unknown/echo", "{}", "application/json")};
  for (const httplib::Result& result : results)
  {
    ASSERT_TRUE(result);
    EXPECT_EQ(404, result->status) << result->body;
    // The message must repeat the name that was asked for.
    EXPECT_NE(std::string::npos, ParseJson(result->body)["Message"].asString().find("unknown"))
      << result->body;
  }
}

TEST_F(TwoDevHosts, EchoesTheOtherHost)
{
  // Both entries lead to the same listener, one configured as a list and one as an object, so
  // either form must give a working association.
  for (const char* name : {"answering%20host", "as%20object"})
  {
    auto result = Echo(name);
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(200, result->status) << name << ": " << result->body;
    // Success is an empty JSON object, not an empty body.
    EXPECT_EQ(Json::Value(Json::objectValue), ParseJson(result->body));
  }
  // An empty body is as good as "{}".
  auto empty = Echo("answering%20host", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(200, empty->status) << empty->body;
}

TEST_F(TwoDevHosts, ExplainsAFailedEcho)
{
  const struct
  {
    const char* name;
    const char* reason;
  } cases[] = {
    {"wrong%20title", "Called AE Title Not Recognized"},  // the listener checks the called title
    {"nobody", "Connection refused"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto result = Echo(c.name);
    ASSERT_TRUE(result);
    // A failed echo answers 500, and the cause must reach the client in "Message": the listener's
    // refusal for the wrong title, the socket error for the unused port.
    EXPECT_EQ(500, result->status) << result->body;
    EXPECT_NE(std::string::npos, ParseJson(result->body)["Message"].asString().find(c.reason))
      << result->body;
  }

  // This modality answers in EchoesTheOtherHost, so the 400 comes from the body alone.
  auto notJson = Echo("answering%20host", "not json");
  ASSERT_TRUE(notJson);
  EXPECT_EQ(400, notJson->status) << notJson->body;
}

TEST(DevHostDicomStartup, RefusesBadNodesAndABusyDicomPort)
{
  // Taken for the whole test: the host must not start its listener there.
  const int busy = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which lets the system pick a free one at bind;
  // getsockname then reads back which it was.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(busy, 1));
  socklen_t length = sizeof(address);
  getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string busyPort = std::to_string(ntohs(address.sin_port));

  // The expected message for the busy port stops at the colon, because the number after it changes
  // from run to run.
  const struct
  {
    const char* what;
    std::string configuration;
    int exitStatus;
    const char* message;
  } cases[] = {
    {"DICOM port in use", "{ \"DicomServerEnabled\": true, \"DicomPort\": " + busyPort + " }", 5,
     "Cannot listen for DICOM on 127.0.0.1:"},
    {"modality without a port",
     "{ \"DicomModalities\": { \"PACS\": [ \"PACS\", \"127.0.0.1\" ] } }", 2,
     "\"DicomModalities.PACS\""},
    {"peer without a URL", "{ \"Peers\": { \"other\": { \"Username\": \"u\" } } }", 2,
     "\"Peers.other\""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    Json::Value configuration = ParseJson(c.configuration);
    configuration["HttpPort"] = FindFreePort();
    DevHostProcess host(configuration);
    // The host must end by itself, without Stop: with status 5 when the port is taken and 2 when a
    // node entry is malformed.
    EXPECT_EQ(c.exitStatus, host.WaitForExit(30));
    EXPECT_NE(std::string::npos, host.GetStandardError().find(c.message))
      << host.GetStandardError();
  }
  close(busy);
}

namespace
{
  // Expects the constructor to throw and the details to name the entry. The quotes are part of the
  // search, so "Peers.P" is not satisfied by details that name only "Peers.P.HttpHeaders".
  void ExpectBadEntry(const std::string& modalities, const std::string& peers,
                      const std::string& entry)
  {
    try
    {
      DevHost::NodeDirectory directory(ParseJson(modalities), ParseJson(peers));
      ADD_FAILURE() << "accepted " << modalities << " " << peers;
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadFileFormat, e.GetErrorCode());
      const std::string details = e.GetDetails();
      EXPECT_NE(std::string::npos, details.find("\"" + entry + "\"")) << details;
    }
  }
}

TEST(NodeDirectory, RefusesMalformedEntries)
{
  // Each case spoils one side and leaves the other as an empty object, so the error can come from
  // one entry only. Ports 0 and 65536 lie just outside the valid range of 1 to 65535. Bad headers
  // are named by their own path, one level below the peer.
  const struct
  {
    const char* what;
    const char* modalities;
    const char* peers;
    const char* entry;
  } cases[] = {
    {"modality as text", "{ \"A\": \"PACS\" }", "{}", "DicomModalities.A"},
    {"too short a list", "{ \"A\": [ \"PACS\", \"host\" ] }", "{}", "DicomModalities.A"},
    {"empty title", "{ \"A\": [ \"\", \"host\", 104 ] }", "{}", "DicomModalities.A"},
    {"port zero", "{ \"A\": [ \"PACS\", \"host\", 0 ] }", "{}", "DicomModalities.A"},
    {"port too large", "{ \"A\": [ \"PACS\", \"host\", 65536 ] }", "{}", "DicomModalities.A"},
    {"port as words", "{ \"A\": [ \"PACS\", \"host\", \"one\" ] }", "{}", "DicomModalities.A"},
    {"object without a host", "{ \"A\": { \"AET\": \"PACS\", \"Port\": 104 } }", "{}",
     "DicomModalities.A"},
    {"peer of two members", "{}", "{ \"P\": [ \"http://h/\", \"user\" ] }", "Peers.P"},
    {"peer password not text", "{}", "{ \"P\": [ \"http://h/\", \"user\", 3 ] }", "Peers.P"},
    {"peer headers as a list", "{}",
     "{ \"P\": { \"Url\": \"http://h/\", \"HttpHeaders\": [ \"a\" ] } }", "Peers.P.HttpHeaders"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectBadEntry(c.modalities, c.peers, c.entry);
  }
}

TEST(NodeSettings, ListensOnlyWhenEnabledOnAPort)
{
  // The second case gives no port and still listens, so the default port is not 0. The last has a
  // port but is switched off, so a port alone does not start the listener.
  const struct
  {
    const char* configuration;
    bool listening;
  } cases[] = {
    {"{}", false},
    {"{ \"DicomServerEnabled\": true }", true},
    {"{ \"DicomServerEnabled\": true, \"DicomPort\": 0 }", false},
    {"{ \"DicomServerEnabled\": false, \"DicomPort\": 11112 }", false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.configuration);
    DevHost::Configuration configuration;
    DevHost::ParseConfiguration(configuration, ParseJson(c.configuration), "/tmp");
    EXPECT_EQ(c.listening, DevHost::ReadNodeSettings(configuration).listenerEnabled);
  }

  // Three values of a wrong type or range, then a title of 17 characters, one more than the 16
  // that DICOM allows.
  for (const char* bad : {"{ \"DicomServerEnabled\": \"yes\" }", "{ \"DicomScuTimeout\": 0 }",
                          "{ \"DicomBindAddress\": 1 }",
                          "{ \"DicomServerEnabled\": true, \"DicomAet\": \"SEVENTEEN-LETTERS\" }"})
  {
    SCOPED_TRACE(bad);
    DevHost::Configuration configuration;
    // Parsing stands outside EXPECT_THROW, so these values must pass it and be refused by
    // ReadNodeSettings.
    DevHost::ParseConfiguration(configuration, ParseJson(bad), "/tmp");
    EXPECT_THROW(DevHost::ReadNodeSettings(configuration), MorvaneException);
  }
}
