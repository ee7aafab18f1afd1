// The dev host as a DICOMweb client of a second dev host that serves DICOMweb: queries at each
// level, retrieval that stores the same instances byte for byte, a STOW-RS that arrives, and
// failures that name the server and the reason without ever showing its credentials.
#include "NetworkFixture.h"

#include "TestData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace Morvane;
using namespace Morvane::DicomNetworkTests;

namespace
{
  // The tests search answers, job reports and the client's log for these two texts, so each must
  // be a string that could not turn up there by chance.
  const char* const kPassword = "dicomweb-secret-3f9a";
  const char* const kWrongToken = "wrong-token-c41e";

  // "server" serves DICOMweb over studies 0 to 2; "guarded" serves it behind the access
  // control, which refuses the token the client presents; "client" starts with study 3 only and
  // knows both, and "down", a port where nobody listens.
  struct WebNetwork
  {
    // Members are destroyed in reverse order, so declaring the folder first keeps it until all
    // three hosts, which were given paths inside it, are gone.
    DevHost::TemporaryDirectory folder;
    std::map<std::string, std::vector<std::string>> filesByStudy;  // study UID -> files
    std::unique_ptr<DevHostNode> server;
    std::unique_ptr<DevHostNode> guarded;
    std::unique_ptr<DevHostNode> client;
  };

  std::string Uid(unsigned int k)
  {
    return DevHost::SampleStudyUid(k);
  }

  // Binary mode keeps the bytes unchanged, which the byte-for-byte comparisons need. A file that
  // cannot be opened yields an empty string rather than an error.
  std::string ReadBytes(const std::string& path)
  {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  }

  // Returns void because ASSERT_TRUE needs that. A failed upload ends only this function: the test
  // is marked as failed, but the caller goes on.
  void Upload(const DevHostNode& node, const std::vector<std::string>& files)
  {
    for (const std::string& file : files)
    {
      auto result = node.Client().Post("/instances", ReadBytes(file), "application/dicom");
      ASSERT_TRUE(result && result->status == 200) << file;
    }
  }

  // Builds the hosts on the first call and hands the same ones to every later test, so what a test
  // stores stays for those after it. The query test expects exactly studies 0 to 2 on the server,
  // so it has to run before the STOW test adds study 3 there. Likewise, each study that a test
  // transfers must still be absent from the target when that test starts.
  WebNetwork& Network()
  {
    static std::unique_ptr<WebNetwork> network;
    if (network)
    {
      return *network;
    }
    network.reset(new WebNetwork);
    WebNetwork& n = *network;
    for (const char* name : {"files", "server", "guarded", "client"})
    {
      mkdir(n.folder.Path(name).c_str(), 0755);
    }
    DevHost::SampleDataOptions options;
    options.studies = 4;
    options.slicesPerSeries = 2;
    options.imageSize = 16;
    unsigned int count = 0;
    // The counter runs across all studies, so the files are named 0.dcm, 1.dcm and so on without
    // clashes, while the map remembers which study each belongs to. The study labels are not
    // needed here.
    DevHost::GenerateSampleData(
      options,
      [&](const DevHost::ParsedDicomFile& file) {
        const std::string path = n.folder.Path("files") + "/" + std::to_string(count++) + ".dcm";
        file.SaveToFile(path);
        n.filesByStudy[file.GetText(DCM_StudyInstanceUID)].push_back(path);
      },
      [](const DevHost::SampleStudyLabels&) {});

    Json::Value serves;
    serves["DicomWeb"]["Enable"] = true;
    n.server.reset(new DevHostNode(n.folder.Path("server"), "SERVER", FindFreePort(),
                                   Json::objectValue, 3, serves));
    // Assigning a Json::Value copies the whole tree, so the access control added here does not
    // reach "server" or the client, which start from the same base.
    Json::Value guarded = serves;
    guarded["Authorization"]["WebServiceRootUrl"] = "http://127.0.0.1:1/";
    guarded["Authorization"]["CheckedLevel"] = "studies";
    guarded["DevHost"]["Users"][0]["Name"] = "admin";
    // The only configured token differs from kWrongToken, which is what makes this host refuse the
    // client.
    guarded["DevHost"]["Users"][0]["Token"] = "right-token-0b7d";
    n.guarded.reset(new DevHostNode(n.folder.Path("guarded"), "GUARDED", FindFreePort(),
                                    Json::objectValue, 3, guarded));

    Json::Value client = serves;
    Json::Value& servers = client["DicomWeb"]["Servers"];
    // The client's configuration contains the ports of the other two hosts, so both must exist
    // before it is built. This URL ends with a slash and the one of "guarded" does not, so both
    // spellings are exercised.
    servers["server"]["Url"] =
      "http://127.0.0.1:" + std::to_string(n.server->GetHttpPort()) + "/dicom-web/";
    servers["server"]["Username"] = "alice";
    servers["server"]["Password"] = kPassword;
    // Appending to a null value makes an array, so this server is declared as a list with just its
    // URL, where the other two are objects with named settings. The port is given to no host of
    // this network.
    servers["down"].append("http://127.0.0.1:" + std::to_string(FindFreePort()) + "/dicom-web");
    servers["guarded"]["Url"] =
      "http://127.0.0.1:" + std::to_string(n.guarded->GetHttpPort()) + "/dicom-web";
    servers["guarded"]["HttpHeaders"]["Authorization"] = std::string("Bearer ") + kWrongToken;
    n.client.reset(new DevHostNode(n.folder.Path("client"), "CLIENT", FindFreePort(),
                                   Json::objectValue, 3, client));

    // "guarded" receives no study: its tests only need it to refuse. Study 3 goes to the client
    // alone, so that the STOW test has something the server lacks.
    Upload(*n.server, n.filesByStudy[Uid(0)]);
    Upload(*n.server, n.filesByStudy[Uid(1)]);
    Upload(*n.server, n.filesByStudy[Uid(2)]);
    Upload(*n.client, n.filesByStudy[Uid(3)]);
    return n;
  }

  // SOP instance UID -> the bytes of its file, for every instance of a study on a host.
  std::map<std::string, std::string> StudyFiles(const DevHostNode& node, const std::string& uid)
  {
    std::map<std::string, std::string> files;
    const std::string study = node.LookupStudy(uid);
    // A study the host does not hold gives an empty map, which the tests use to assert that
    // nothing has been transferred yet.
    if (study.empty())
    {
      return files;
    }
    for (const Json::Value& instance : node.Get("/studies/" + study + "/instances"))
    {
      auto result = node.Client().Get("/instances/" + instance["ID"].asString() + "/file");
      // ASSERT macros cannot be used in a function that returns a value, so a failed download is
      // recorded and stored as an empty body, and the comparison still runs.
      EXPECT_TRUE(result && result->status == 200);
      files[instance["MainDicomTags"]["SOPInstanceUID"].asString()] = result ? result->body : "";
    }
    return files;
  }

  // Asks the client host to run the query against one of its configured servers, so the answer has
  // passed through both hosts. Null `arguments` are sent as a JSON null, and `status`, when given,
  // receives the HTTP status of the client's own answer, not that of the remote server.
  Json::Value Qido(const std::string& uri, const Json::Value& arguments, int* status = nullptr,
                   const std::string& server = "server")
  {
    Json::Value body;
    body["Uri"] = uri;
    body["Arguments"] = arguments;
    return Network().client->Post("/dicom-web/servers/" + server + "/qido", body.toStyledString(),
                                  status);
  }

  // The values of one tag over a QIDO answer of tag trees.
  std::set<std::string> Values(const Json::Value& matches, const char* key, const char* name)
  {
    // A set drops order and repetition, so callers compare which values came back without relying
    // on the server's sorting.
    std::set<std::string> values;
    for (const Json::Value& match : matches)
    {
      EXPECT_EQ(name, match[key]["Name"].asString()) << match.toStyledString();
      values.insert(match[key]["Value"].asString());
    }
    return values;
  }

  std::string Text(const Json::Value& value)
  {
    return value.toStyledString();
  }
}

TEST(DicomWebClient, ListsItsServersByNameAndDescribesThemWithoutCredentials)
{
  WebNetwork& n = Network();
  const Json::Value names = n.client->Get("/dicom-web/servers");
  ASSERT_EQ(3u, names.size()) << Text(names);
  EXPECT_EQ("down", names[0].asString());
  EXPECT_EQ("guarded", names[1].asString());
  EXPECT_EQ("server", names[2].asString());

  // With "expand" the answer is an object keyed by server name instead of a list of names.
  const Json::Value expanded = n.client->Get("/dicom-web/servers?expand");
  EXPECT_EQ("alice", expanded["server"]["Username"].asString());
  EXPECT_TRUE(expanded["server"]["Password"].isNull());
  // Headers are described by name only, as an array, since a value may be a credential, as it is
  // here.
  EXPECT_EQ("Authorization", expanded["guarded"]["HttpHeaders"][0].asString());
  // Searching the whole text catches a credential under any key, not just the one where it was
  // configured.
  EXPECT_EQ(std::string::npos, Text(expanded).find(kPassword));
  EXPECT_EQ(std::string::npos, Text(expanded).find(kWrongToken));
}

TEST(DicomWebClient, QueriesTheServerAtTheLevelsOfStudiesSeriesAndInstances)
{
  WebNetwork& n = Network();

  // Studies: every study of the server, one by its UID, and a page of one with limit/offset.
  Json::Value none;
  const Json::Value all = Qido("/studies", none);
  EXPECT_EQ((std::set<std::string>{Uid(0), Uid(1), Uid(2)}),
            Values(all, "0020,000d", "StudyInstanceUID"));
  Json::Value byUid;
  byUid["StudyInstanceUID"] = Uid(1);
  EXPECT_EQ(std::set<std::string>{Uid(1)},
            Values(Qido("/studies", byUid), "0020,000d", "StudyInstanceUID"));
  // Three studies match and the page skips one and takes one, so one must remain. Only the count
  // is checked, as nothing here fixes the order of the matches.
  Json::Value page;
  page["limit"] = "1";
  page["offset"] = "1";
  EXPECT_EQ(1u, Qido("/studies", page).size());

  // A patient name with a wildcard, as the study list searches.
  const Json::Value first = Qido("/studies", byUid)[0];
  const std::string patientName = first["0010,0010"]["Value"].asString();
  ASSERT_FALSE(patientName.empty()) << Text(first);
  Json::Value byName;
  // The first three characters plus a wildcard, so a name such as "Doe^Jane" would be searched as
  // "Doe*". Other patients may match too, hence the test below for membership rather than
  // equality.
  byName["PatientName"] = patientName.substr(0, 3) + "*";
  byName["fuzzymatching"] = "true";
  EXPECT_EQ(1u, Values(Qido("/studies", byName), "0020,000d", "StudyInstanceUID").count(Uid(1)));

  // Series and instances of that study: the same UIDs as the server's own archive holds.
  const std::string study = n.server->LookupStudy(Uid(1));
  std::set<std::string> seriesUids, instanceUids;
  std::string seriesUid, seriesId;
  for (const Json::Value& series : n.server->Get("/studies/" + study + "/series"))
  {
    // Both variables are overwritten in each round and end up describing the same last series: the
    // UID goes into the query, the host's own ID into the lookup of the expected instances.
    seriesUid = series["MainDicomTags"]["SeriesInstanceUID"].asString();
    seriesId = series["ID"].asString();
    seriesUids.insert(seriesUid);
  }
  const Json::Value seriesMatches = Qido("/studies/" + Uid(1) + "/series", none);
  EXPECT_EQ(seriesUids, Values(seriesMatches, "0020,000e", "SeriesInstanceUID"));

  for (const Json::Value& instance : n.server->Get("/series/" + seriesId + "/instances"))
  {
    instanceUids.insert(instance["MainDicomTags"]["SOPInstanceUID"].asString());
  }
  // Without this, two empty sets would compare equal and the check below would prove nothing.
  ASSERT_FALSE(instanceUids.empty());
  const Json::Value instances =
    Qido("/studies/" + Uid(1) + "/series/" + seriesUid + "/instances", none);
  EXPECT_EQ(instanceUids, Values(instances, "0008,0018", "SOPInstanceUID"));
}

TEST(DicomWebClient, RetrievesStudiesSeriesAndInstancesThatAreStoredWithTheSameBytes)
{
  WebNetwork& n = Network();
  // Had the client already held the study, finding it there afterwards would not show that the
  // retrieval worked.
  ASSERT_TRUE(StudyFiles(*n.client, Uid(0)).empty());

  // A whole study, synchronously.
  Json::Value body;
  body["Resources"][0]["Study"] = Uid(0);
  const Json::Value done =
    n.client->Post("/dicom-web/servers/server/retrieve", body.toStyledString());
  const std::map<std::string, std::string> served = StudyFiles(*n.server, Uid(0));
  // Rules out that the comparison below succeeds on two empty maps.
  ASSERT_GT(served.size(), 1u);
  EXPECT_EQ(served.size(), done["InstancesCount"].asUInt()) << Text(done);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both maps, with the binary content
  // of the files, on a failure.
  EXPECT_TRUE(served == StudyFiles(*n.client, Uid(0)));

  // One series, then one instance of another study, as a job.
  const Json::Value seriesMatches = Qido("/studies/" + Uid(1) + "/series", Json::Value());
  ASSERT_GE(seriesMatches.size(), 2u);
  const std::string series = seriesMatches[0]["0020,000e"]["Value"].asString();
  const std::string otherSeries = seriesMatches[1]["0020,000e"]["Value"].asString();
  const Json::Value otherInstances =
    Qido("/studies/" + Uid(1) + "/series/" + otherSeries + "/instances", Json::Value());
  ASSERT_FALSE(otherInstances.empty());
  const std::string instance = otherInstances[0]["0008,0018"]["Value"].asString();
  const Json::Value seriesInstances =
    Qido("/studies/" + Uid(1) + "/series/" + series + "/instances", Json::Value());

  Json::Value job;
  // One resource is a whole series, the other a single instance of a different series, so the job
  // must leave the rest of the study behind.
  job["Resources"][0]["Study"] = Uid(1);
  job["Resources"][0]["Series"] = series;
  job["Resources"][1]["Study"] = Uid(1);
  job["Resources"][1]["Series"] = otherSeries;
  job["Resources"][1]["Instance"] = instance;
  // Makes the request answer at once with a job ID instead of waiting for the files, so the test
  // has to wait for the job itself.
  job["Asynchronous"] = true;
  const Json::Value started =
    n.client->Post("/dicom-web/servers/server/retrieve", job.toStyledString());
  ASSERT_TRUE(started["ID"].isString()) << Text(started);
  const Json::Value finished = n.client->WaitForJob(started["ID"].asString());
  EXPECT_EQ("Success", finished["State"].asString()) << Text(finished);
  EXPECT_EQ("DicomWebRetrieve", finished["Type"].asString());
  EXPECT_EQ(100, finished["Progress"].asInt());
  // Counts the entries of "Resources", not the instances they brought in.
  EXPECT_EQ(2u, finished["Content"]["ResourcesCompleted"].asUInt());

  const std::map<std::string, std::string> all = StudyFiles(*n.server, Uid(1));
  const std::map<std::string, std::string> arrived = StudyFiles(*n.client, Uid(1));
  // Exactly the series and the one extra instance: with two instances in the series, 2 + 1 = 3
  // files. A larger number would mean that more than the requested resources was fetched.
  EXPECT_EQ(seriesInstances.size() + 1, arrived.size());
  for (const auto& file : arrived)
  {
    // Stops before at(), which would throw for an instance that the server does not hold.
    ASSERT_EQ(1u, all.count(file.first));
    EXPECT_TRUE(all.at(file.first) == file.second) << file.first;
  }
  EXPECT_EQ(1u, arrived.count(instance));
}

TEST(DicomWebClient, SendsALocalStudyByStowThatArrivesWhole)
{
  WebNetwork& n = Network();
  ASSERT_TRUE(StudyFiles(*n.server, Uid(3)).empty());
  Json::Value body;
  // STOW takes the client's own ID of the study, whereas retrieval names a study by its DICOM UID.
  body["Resources"].append(n.client->LookupStudy(Uid(3)));
  // This request spells the choice as "Synchronous", the opposite of the retrieval's
  // "Asynchronous"; both ask for a job here.
  body["Synchronous"] = false;
  const Json::Value started =
    n.client->Post("/dicom-web/servers/server/stow", body.toStyledString());
  ASSERT_TRUE(started["ID"].isString()) << Text(started);
  const Json::Value done = n.client->WaitForJob(started["ID"].asString());
  EXPECT_EQ("Success", done["State"].asString()) << Text(done);
  EXPECT_EQ("DicomWebStow", done["Type"].asString());

  const std::map<std::string, std::string> sent = StudyFiles(*n.client, Uid(3));
  ASSERT_GT(sent.size(), 1u);
  EXPECT_EQ(sent.size(), done["Content"]["InstancesCompleted"].asUInt());
  EXPECT_TRUE(sent == StudyFiles(*n.server, Uid(3)));
}

TEST(DicomWebClient, FailuresSayWhichServerAndWhyAndNeverShowItsCredentials)
{
  WebNetwork& n = Network();
  const std::string localStudy = n.client->LookupStudy(Uid(3));
  // Each reason is only the fixed start of the message. The one for "down" stops before the port,
  // which is picked at run time, and "HTTP 40" accepts both 401 and 403.
  const struct
  {
    const char* server;
    const char* reason;
  } cases[] = {
    {"down", "The DICOMweb server \"down\" at http://127.0.0.1:"},
    {"guarded", "The DICOMweb server \"guarded\" answered HTTP 40"},
  };
  for (const auto& c : cases)
  {
    // Wrapping one side in std::string compares the characters; two const char pointers would be
    // compared by address.
    const std::string why =
      c.server == std::string("down") ? "cannot be reached" : "it refused the credentials";
    int status = 0;
    const Json::Value query = Qido("/studies", Json::Value(), &status, c.server);
    EXPECT_EQ(500, status) << c.server;
    const std::string message = query["Message"].asString();
    EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
    EXPECT_NE(std::string::npos, message.find(why)) << message;

    Json::Value retrieve;
    retrieve["Resources"][0]["Study"] = Uid(0);
    retrieve["Asynchronous"] = true;
    Json::Value stow;
    stow["Resources"].append(localStudy);
    stow["Synchronous"] = false;
    // Both kinds of job go through the same checks. The request itself succeeds and returns an ID,
    // because the failure only shows up in the finished job.
    for (const auto& job : {std::make_pair("/retrieve", retrieve), std::make_pair("/stow", stow)})
    {
      const Json::Value started = n.client->Post(
        std::string("/dicom-web/servers/") + c.server + job.first, job.second.toStyledString());
      ASSERT_TRUE(started["ID"].isString()) << Text(started);
      const Json::Value done = n.client->WaitForJob(started["ID"].asString());
      EXPECT_EQ("Failure", done["State"].asString()) << Text(done);
      const std::string description = done["ErrorDescription"].asString();
      EXPECT_NE(std::string::npos, description.find(c.reason)) << description;
      EXPECT_NE(std::string::npos, description.find(why)) << description;
      EXPECT_EQ(std::string::npos, Text(done).find(kWrongToken));
      if (job.first == std::string("/stow"))
      {
        // What was sent of the refused batch is counted once.
        uint64_t studyBytes = 0;
        // The total size of the study's files is the upper limit: if data sent in a repeated
        // attempt were added again, the count could rise above it.
        for (const std::string& file : n.filesByStudy.at(Uid(3)))
        {
          studyBytes += ReadBytes(file).size();
        }
        EXPECT_LE(done["Content"]["SentBytes"].asUInt64(), studyBytes) << c.server;
      }
    }
  }

  // The synchronous retrieve fails as an error answer with the same reason.
  Json::Value retrieve;
  retrieve["Resources"][0]["Study"] = Uid(0);
  int status = 0;
  const Json::Value failed =
    n.client->Post("/dicom-web/servers/down/retrieve", retrieve.toStyledString(), &status);
  EXPECT_EQ(500, status);
  EXPECT_NE(std::string::npos, Text(failed).find("cannot be reached")) << Text(failed);

  // A study the server does not have fails the retrieval after the others were stored.
  Json::Value missing;
  // The missing study comes first, so finding study 2 on the client afterwards shows that the job
  // carried on past the failure.
  missing["Resources"][0]["Study"] = "1.2.3.4.5.404";
  missing["Resources"][1]["Study"] = Uid(2);
  const Json::Value notThere =
    n.client->Post("/dicom-web/servers/server/retrieve", missing.toStyledString(), &status);
  EXPECT_EQ(500, status);
  EXPECT_NE(std::string::npos, notThere["Message"].asString().find(
                                 "failed for 1 of 2 resources and 0 parts (the server does not "
                                 "have studies/1.2.3.4.5.404)"))
    << Text(notThere);
  EXPECT_FALSE(n.client->LookupStudy(Uid(2)).empty());

  // What the client wrote never holds a credential, including about the server it reached.
  EXPECT_FALSE(Qido("/studies", Json::Value()).empty());
  const std::string log = ReadBytes(n.folder.Path("client") + "/host.log");
  // Guards the two checks below, which would also hold for a log that is empty or could not be
  // read.
  EXPECT_NE(std::string::npos, log.find("DicomWeb")) << "the jobs' failures are logged";
  EXPECT_EQ(std::string::npos, log.find(kPassword));
  EXPECT_EQ(std::string::npos, log.find(kWrongToken));
}

TEST(DicomWebClient, RefusesRequestsThatNameNoServerOrLeaveTheServersAddress)
{
  WebNetwork& n = Network();
  // Well-formed requests naming an unknown server or local resource get 404; the others get 400.
  // The "Uri" cases would climb above the server's root, name another host outright, or do so
  // through a leading "//", which in a URL introduces a host. The retrievals have no resources, a
  // path in place of a UID, or an instance without the series needed to address it.
  const struct
  {
    const char* path;
    const char* body;
    int status;
  } cases[] = {
    {"/dicom-web/servers/nobody/qido", R"({"Uri": "/studies"})", 404},
    {"/dicom-web/servers/server/qido", R"({"Uri": "/../../studies"})", 400},
    {"/dicom-web/servers/server/qido", R"({"Uri": "http://127.0.0.2/studies"})", 400},
    {"/dicom-web/servers/server/qido", R"({"Uri": "//127.0.0.2/studies"})", 400},
    {"/dicom-web/servers/server/qido", R"({"Arguments": {}})", 400},
    {"/dicom-web/servers/server/qido", R"({"Uri": "/studies", "Arguments": [1]})", 400},
    {"/dicom-web/servers/server/retrieve", R"({"Resources": []})", 400},
    {"/dicom-web/servers/server/retrieve", R"({"Resources": [{"Study": "1.2/../.."}]})", 400},
    {"/dicom-web/servers/server/retrieve", R"({"Resources": [{"Study": "1.2", "Instance": "3"}]})",
     400},
    {"/dicom-web/servers/server/stow", R"({"Resources": []})", 400},
    {"/dicom-web/servers/server/stow", R"({"Resources": ["no-such-resource"]})", 404},
  };
  for (const auto& c : cases)
  {
    int status = 0;
    n.client->Post(c.path, c.body, &status);
    EXPECT_EQ(c.status, status) << c.path << " " << c.body;
  }
}
