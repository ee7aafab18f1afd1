/*
 * Tests MorvanePeers, which takes a snapshot of the host's peers when constructed, finds them by
 * name or index, sends requests to them and releases the snapshot when destroyed. The fake host
 * uses the address of a fixture member as the snapshot handle and records the requests it
 * receives. The tests compare those records with the arguments given, then look at what reaches
 * the caller on other statuses and host failures. The release handler itself checks the handle and
 * rejects a second release, so a test must reset the flag before taking another snapshot.
 */
#include "AdapterFixture.h"

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  struct Peer
  {
    std::string name;
    std::string url;
    std::map<std::string, std::string> properties;
  };

  // The host's snapshot: its address is the handle.
  struct Snapshot
  {
    std::vector<Peer> peers;
    // Set by the release handler; a second release while it is true fails the test.
    bool released = false;
  };

  // One request as the host saw it, with text copied out of the parameters so that it can be
  // checked after the call has ended.
  struct PeerCall
  {
    uint32_t index, method, timeout;
    std::string uri;
    // Empty optional for a null body pointer, which keeps "no body" distinct from a body of zero
    // bytes.
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool headerArraysNull;
    bool answerHeadersNull;
  };
}


class MorvanePeersTest : public AdapterTest
{
protected:
  Snapshot snapshot_;
  std::vector<PeerCall> peerCalls_;
  uint16_t status_ = 200;
  std::string answer_ = R"({"Peer": true})";
  // Index of the peer for which the property services report a failure; unset, none does.
  std::optional<size_t> failNameAt_;

  void SetUp() override
  {
    AdapterTest::SetUp();
    snapshot_.peers = {{"north", "http://127.0.0.1:8043/", {{"Site", "A"}}},
                       {"south", "http://127.0.0.1:8044/", {}}};

    host_.HandleService(MorvanePluginService_GetPeers, [this](const void* params) {
      *static_cast<const MorvanePluginGetPeers*>(params)->target =
        reinterpret_cast<MorvanePluginPeers*>(&snapshot_);
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_FreePeers, [this](const void* params) {
      EXPECT_EQ(reinterpret_cast<MorvanePluginPeers*>(&snapshot_),
                static_cast<const MorvanePluginFreePeers*>(params)->peers);
      // Catches a double release at the moment it happens.
      EXPECT_FALSE(snapshot_.released);
      snapshot_.released = true;
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_GetPeersCount, [this](const void* params) {
      *static_cast<const MorvanePluginGetPeersCount*>(params)->target =
        static_cast<uint32_t>(snapshot_.peers.size());
      return MorvanePluginErrorCode(0);
    });
    // Name, URL and user property share one parameter record, so one handler body serves the three
    // services.
    for (int32_t service : {MorvanePluginService_GetPeerName, MorvanePluginService_GetPeerUrl,
                            MorvanePluginService_GetPeerUserProperty})
    {
      // The service is captured by value because the loop variable is gone by the time the handler
      // runs.
      host_.HandleService(service, [this, service](const void* params) {
        const auto& r = *static_cast<const MorvanePluginGetPeerProperty*>(params);
        if (r.peerIndex >= snapshot_.peers.size() || (failNameAt_ && *failNameAt_ == r.peerIndex))
        {
          return MorvanePluginErrorCode(3);
        }
        const Peer& peer = snapshot_.peers[r.peerIndex];
        if (service == MorvanePluginService_GetPeerName)
        {
          *r.target = peer.name.c_str();
        }
        else if (service == MorvanePluginService_GetPeerUrl)
        {
          *r.target = peer.url.c_str();
        }
        else
        {
          // A property that the peer lacks is reported as a null pointer with a success code, not
          // as an error. The pointers lead into snapshot_, so its peers must stay unchanged while
          // a result is in use.
          auto found = peer.properties.find(r.userProperty);
          *r.target = (found == peer.properties.end() ? nullptr : found->second.c_str());
        }
        return MorvanePluginErrorCode(0);
      });
    }
    host_.HandleService(MorvanePluginService_CallPeerApi, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginCallPeerApi*>(params);
      PeerCall call{r.peerIndex,
                    r.method,
                    r.timeout,
                    r.uri,
                    std::nullopt,
                    {},
                    r.headersKeys == nullptr,
                    r.answerHeaders == nullptr};
      if (r.body != nullptr)
      {
        // The size is given explicitly, so the body needs no terminating zero.
        call.body = std::string(static_cast<const char*>(r.body), r.bodySize);
      }
      for (uint32_t i = 0; i < r.headersCount; i++)
      {
        call.headers.emplace_back(r.headersKeys[i], r.headersValues[i]);
      }
      peerCalls_.push_back(call);
      *r.httpStatus = status_;
      // The answer body is provided whatever the status, as a real HTTP error may carry one.
      r.answerBody->data = host_.AllocateForTest(answer_.size());
      r.answerBody->size = static_cast<uint32_t>(answer_.size());
      answer_.copy(static_cast<char*>(r.answerBody->data), answer_.size());
      return MorvanePluginErrorCode(0);
    });
  }
};


TEST_F(MorvanePeersTest, SnapshotIndexesPeersByNameAndIsReleasedOnce)
{
  {
    // The inner scope ends the object's life, so that the release can be checked after it.
    MorvanePeers peers;
    EXPECT_EQ(2u, peers.GetPeersCount());
    EXPECT_EQ(1u, peers.GetPeerIndex("south"));
    EXPECT_EQ("north", peers.GetPeerName(0));
    // Found through its name: "south" is index 1 and so has the URL on port 8044.
    EXPECT_EQ("http://127.0.0.1:8044/", peers.GetPeerUrl("south"));

    std::string value = "untouched";
    EXPECT_TRUE(peers.LookupUserProperty(value, "north", "Site"));
    EXPECT_EQ("A", value);
    // Index 1 has no properties, so the value keeps the "A" read just before.
    EXPECT_FALSE(peers.LookupUserProperty(value, 1, "Site"));
    EXPECT_EQ("A", value);

    // An unknown name returns false, leaves the 99 alone and logs nothing.
    uint32_t index = 99;
    EXPECT_FALSE(peers.LookupName(index, "east"));
    EXPECT_EQ(99u, index);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(snapshot_.released);
  }
  EXPECT_TRUE(snapshot_.released);
}


TEST_F(MorvanePeersTest, RequestsCarryTheirRecordAndSucceedOnlyWith200)
{
  MorvanePeers peers;
  // Set once and expected as 12 in the record of every request in the table.
  peers.SetTimeout(12);
  const HttpHeaders headers{{"X-Token", "t"}};

  const struct
  {
    const char* name;
    std::function<bool()> call;
    // The methods expected are 1 for GET, 2 for POST, 3 for PUT and 4 for DELETE.
    uint32_t index, method;
    std::optional<std::string> body;
  } cases[] = {
    {"GET by index",
     [&] {
       MemoryBuffer b;
       return peers.DoGet(b, 0, "/system", headers);
     },
     0, 1, std::nullopt},
    {"GET JSON by name",
     [&] {
       Json::Value v;
       // Requires both a true result and a parsed answer, whose "Peer" member is true in the
       // fixture's default body.
       return peers.DoGet(v, "south", "/system", headers) && v["Peer"].asBool();
     },
     1, 1, std::nullopt},
    {"POST by name",
     [&] {
       MemoryBuffer b;
       return peers.DoPost(b, "north", "/system", "data", headers);
     },
     0, 2, "data"},
    {"POST JSON by index",
     [&] {
       Json::Value v;
       return peers.DoPost(v, 1, "/system", "{}", headers);
     },
     1, 2, "{}"},
    {"PUT by name", [&] { return peers.DoPut("south", "/system", "put", headers); }, 1, 3, "put"},
    {"DELETE by index", [&] { return peers.DoDelete(0, "/system", headers); }, 0, 4, std::nullopt},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    peerCalls_.clear();
    EXPECT_TRUE(c.call());
    // Fatal because the next line takes the first element; it also rules out a repeated request.
    ASSERT_EQ(1u, peerCalls_.size());
    const PeerCall& call = peerCalls_[0];
    EXPECT_EQ(c.index, call.index);
    EXPECT_EQ(c.method, call.method);
    EXPECT_EQ("/system", call.uri);
    EXPECT_EQ(c.body, call.body);
    EXPECT_EQ(12u, call.timeout);
    EXPECT_TRUE(call.answerHeadersNull);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"X-Token", "t"}}), call.headers);
  }

  // Any other status is a failure, but the body still reaches the caller.
  status_ = 404;
  answer_ = "not here";
  MemoryBuffer buffer;
  EXPECT_FALSE(peers.DoGet(buffer, 0, "/x", HttpHeaders()));
  std::string text;
  buffer.ToString(text);
  EXPECT_EQ("not here", text);
  // Without headers the host gets null arrays, not pointers to empty ones.
  EXPECT_TRUE(peerCalls_.back().headerArraysNull);

  // Even 201, a success in HTTP, counts as a failure here.
  status_ = 201;
  Json::Value json = "kept";
  EXPECT_FALSE(peers.DoPost(json, 0, "/x", "", HttpHeaders()));
  // The body is still "not here", which is not JSON, and the caller's value stays as it was.
  EXPECT_EQ("kept", json.asString());

  // A host failure is false too, and the caller's buffer is left as it was.
  host_.FailService(MorvanePluginService_CallPeerApi, 9);
  EXPECT_FALSE(peers.DoGet(buffer, 0, "/x", HttpHeaders()));
  buffer.ToString(text);
  EXPECT_EQ("not here", text);
}


TEST_F(MorvanePeersTest, HostWithoutPeers)
{
  // Must come before the construction, since the peers are indexed at that point.
  snapshot_.peers.clear();
  MorvanePeers peers;
  EXPECT_EQ(0u, peers.GetPeersCount());

  MemoryBuffer buffer;
  Json::Value json;
  std::string value;
  // With no peers, index 0 is already out of range, so every form taking an index must throw
  // before a request is sent.
  const std::function<void()> indexForms[] = {
    [&] { peers.GetPeerName(0); },
    [&] { peers.GetPeerUrl(0); },
    [&] { peers.LookupUserProperty(value, 0, "k"); },
    [&] { peers.DoGet(buffer, 0, "/", HttpHeaders()); },
    [&] { peers.DoPost(json, 0, "/", "", HttpHeaders()); },
    [&] { peers.DoPut(0, "/", "", HttpHeaders()); },
    [&] { peers.DoDelete(0, "/", HttpHeaders()); },
  };
  for (const auto& form : indexForms)
  {
    EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange, ThrownCode(form));
  }

  // By name the same requests just return false, and without a log: a missing peer is an ordinary
  // outcome here.
  EXPECT_FALSE(peers.DoGet(buffer, "north", "/", HttpHeaders()));
  EXPECT_FALSE(peers.DoPost(json, "north", "/", "", HttpHeaders()));
  EXPECT_FALSE(peers.DoPut("north", "/", "", HttpHeaders()));
  EXPECT_FALSE(peers.DoDelete("north", "/", HttpHeaders()));
  EXPECT_TRUE(Errors().empty());

  EXPECT_EQ(Morvane::ErrorCode_UnknownResource, ThrownCode([&] { peers.GetPeerIndex("north"); }));
  EXPECT_EQ(Morvane::ErrorCode_UnknownResource, ThrownCode([&] { peers.GetPeerUrl("north"); }));
  EXPECT_EQ(Morvane::ErrorCode_UnknownResource,
            ThrownCode([&] { peers.LookupUserProperty(value, "north", "k"); }));
  // One line for each of the three throwing lookups above, and none for the requests that returned
  // false.
  EXPECT_EQ(std::vector<std::string>(3, "Inexistent peer: north"), Errors());
  EXPECT_TRUE(peerCalls_.empty());
}


TEST_F(MorvanePeersTest, SnapshotFailures)
{
  // No count: no peers, not an error.
  host_.FailService(MorvanePluginService_GetPeersCount, 1);
  {
    // This snapshot is released at the end of the scope and is the first of the two releases
    // counted further down.
    MorvanePeers peers;
    EXPECT_EQ(0u, peers.GetPeersCount());
  }
  host_.FailService(MorvanePluginService_GetPeersCount, 0);

  // A name that cannot be read: the snapshot goes back at once.
  snapshot_.released = false;
  // Peer 0 can be read and peer 1 cannot, so the constructor fails halfway. The destructor does
  // not run for such an object, so the constructor has to release the snapshot itself.
  failNameAt_ = 1;
  EXPECT_EQ(Morvane::ErrorCode_PluginEngine, ThrownCode([] { MorvanePeers peers; }));
  EXPECT_TRUE(snapshot_.released);
  EXPECT_EQ(2u, host_.Calls(MorvanePluginService_FreePeers).size());

  host_.FailService(MorvanePluginService_GetPeers, 1);
  EXPECT_EQ(Morvane::ErrorCode_PluginEngine, ThrownCode([] { MorvanePeers peers; }));

  // Without a context there is no host to ask, which gives a different code from a host that
  // refuses.
  ResetGlobalContext();
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, ThrownCode([] { MorvanePeers peers; }));
  // Put back so that the fixture's teardown finds a context again.
  SetGlobalContext(host_.GetContext());
}
