// The access-control stand-in over real HTTP: users and roles, what each may do and reach,
// the roles document, and the tokens it issues.

#include "HostFixture.h"

#include "SampleData/SyntheticStudies.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace Morvane
{
  namespace DevHostTests
  {
    namespace
    {
      // Long, distinctive tokens: the suite's teardown searches the host's log for each of them,
      // so none may be a word that the log could contain by chance.
      const char* const kAdmin = "admin-secret-1";
      const char* const kTeacher = "teacher-secret-2";
      const char* const kReader = "reader-secret-3";
      const char* const kGhost = "ghost-secret-4";            // a role the document lacks
      const char* const kResearcher = "researcher-secret-5";  // no role: its profile's own rights

      // Four users who take their rights from a role, then one who carries a profile of his own.
      Json::Value Users()
      {
        const struct
        {
          const char* name;
          const char* token;
          const char* role;
        } users[] = {
          {"admin", kAdmin, "admin"},
          {"teacher", kTeacher, "teacher"},
          {"reader", kReader, "reader"},
          {"ghost", kGhost, "ghost"},
        };
        Json::Value list = Json::arrayValue;
        for (const auto& user : users)
        {
          Json::Value entry;
          entry["Name"] = user.name;
          entry["Token"] = user.token;
          entry["Role"] = user.role;
          list.append(entry);
        }
        Json::Value researcher;
        researcher["Name"] = "researcher";
        researcher["Token"] = kResearcher;
        // With no role to look up, the permissions and labels come from this profile. Its e-mail
        // address is there to be found again in the user's profile answer.
        researcher["Profile"] =
          ParseJson(R"({"permissions": ["view"], "authorized-labels": ["research"],
                                              "email": "researcher@example.org"})");
        list.append(researcher);
        return list;
      }

      // The three roles differ so that each rule can be seen alone: the teacher may download and
      // share but is held to one label, while the reader reaches all labels but may only view.
      // There is no "ghost" role, on purpose.
      const char* const kRoles = R"({
        "available-labels": ["teaching", "research"],
        "roles": {
          "admin":   {"permissions": ["all"], "authorized-labels": ["*"]},
          "teacher": {"permissions": ["view", "download", "share"], "authorized-labels": ["teaching"]},
          "reader":  {"permissions": ["view"], "authorized-labels": ["*"]}
        }
      })";

      // Shared by the suite's host and the hosts of the storage tests, which pass their own
      // folder.
      Json::Value AccessControlConfiguration(const std::string& storage)
      {
        Json::Value configuration;
        configuration["Name"] = "Access control under test";
        configuration["StorageDirectory"] = storage;
        // The presence of this section turns the checks on: the last test removes it and the host
        // then answers without credentials.
        configuration["Authorization"]["WebServiceRootUrl"] = "http://127.0.0.1/auth/";
        configuration["Authorization"]["CheckedLevel"] = "studies";
        configuration["DevHost"]["Users"] = Users();
        configuration["DevHost"]["Roles"] = ParseJson(kRoles);
        configuration["DicomWeb"]["Enable"] = true;
        // A trailing star opens a whole folder, while an entry without one opens that exact path,
        // so "/app/explorer.html/more" stays closed.
        configuration["DevHost"]["OpenPaths"] =
          ParseJson(R"(["/ui/app/*", "/auth/tokens/decode", "/app/explorer.html"])");
        return configuration;
      }

      // Status 0 means that no answer came. The json member stays null unless the answer was
      // declared as JSON.
      struct Answer
      {
        int status = 0;
        std::string body;
        Json::Value json;
      };

      // An empty indentation writes the document on one line, to be sent as a request body.
      std::string Compact(const Json::Value& value)
      {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
      }

      // Holds nothing but the port and connects anew for each call, so one object can speak for
      // several users in turn.
      class Client
      {
      public:
        explicit Client(uint16_t port) : port_(port) {}

        // `credentials` goes in a "token" header unless empty.
        Answer Call(const std::string& method, const std::string& path,
                    const std::string& credentials, const std::string& body = "",
                    httplib::Headers headers = {})
        {
          httplib::Client client("127.0.0.1", port_);
          // A host that hangs fails the call after 30 seconds instead of blocking the whole run.
          client.set_read_timeout(30);
          if (!credentials.empty())
          {
            headers.emplace("token", credentials);
          }
          // GET and DELETE send no body, so one passed with them is ignored. A method other than
          // GET, DELETE or PUT goes out as a POST.
          httplib::Result result = method == "GET"      ? client.Get(path, headers)
                                   : method == "DELETE" ? client.Delete(path, headers)
                                   : method == "PUT"
                                     ? client.Put(path, headers, body, "application/json")
                                     : client.Post(path, headers, body, "application/json");
          Answer answer;
          if (!result)
          {
            // The failure is recorded here and the answer keeps status 0, so callers can compare
            // statuses without checking for a missing result first.
            ADD_FAILURE() << method << " " << path << ": no answer";
            return answer;
          }
          answer.status = result->status;
          answer.body = result->body;
          // A ZIP or plain text is left unparsed; its bytes are still in the body.
          if (result->get_header_value("Content-Type").find("json") != std::string::npos)
          {
            answer.json = ParseJson(result->body);
          }
          return answer;
        }

      private:
        uint16_t port_;
      };

      // Lists come as bare identifiers or, when expanded, as objects with an "ID"; both give the
      // same set. A set, because the order of the answer does not matter to the tests.
      std::set<std::string> IdsOf(const Json::Value& list)
      {
        std::set<std::string> ids;
        for (const Json::Value& entry : list)
        {
          ids.insert(entry.isString() ? entry.asString() : entry["ID"].asString());
        }
        return ids;
      }
    }

    // One host for the suite with four studies: one labelled "teaching", one "research", one
    // without labels, one the tests may delete.
    class AccessControl : public ::testing::Test
    {
    protected:
      // Runs once before the suite's first test, and the tests rely on the state it leaves: four
      // studies with known labels, the host tracing. A test that changes roles or labels must put
      // them back.
      static void SetUpTestSuite()
      {
        // The folder comes first, because the host's configuration names a path inside it.
        storage_.reset(new TemporaryDirectory);
        host_.reset(
          new DevHostProcess(AccessControlConfiguration(storage_->GetPath() + "/storage")));
        ASSERT_TRUE(host_->WaitUntilReady()) << host_->GetStandardError();

        // Every request is traced from now on, so that the log shows what a token could leak into.
        Client admin(host_->GetPort());
        ASSERT_EQ(200, admin.Call("PUT", "/tools/log-level", kAdmin, "trace").status);
        std::vector<std::string> files;
        DevHost::SampleDataOptions options;
        options.studies = 4;
        // One small slice per series keeps the uploads few and quick.
        options.slicesPerSeries = 1;
        options.imageSize = 16;
        DevHost::GenerateSampleData(
          options,
          [&](const DevHost::ParsedDicomFile& file) {
            std::string bytes;
            file.SaveToMemory(bytes);
            files.push_back(bytes);
          },
          [](const DevHost::SampleStudyLabels&) {});

        std::vector<std::string> studies;
        for (const std::string& file : files)
        {
          httplib::Client client("127.0.0.1", host_->GetPort());
          auto result = client.Post("/instances", {{"token", kAdmin}}, file, "application/dicom");
          ASSERT_TRUE(result && result->status == 200);
          const std::string study = ParseJson(result->body)["ParentStudy"].asString();
          // Several files belong to one study, so its identifier comes back more than once. A
          // vector keeps the order of first upload, by which the four roles are handed out below.
          if (std::find(studies.begin(), studies.end(), study) == studies.end())
          {
            studies.push_back(study);
          }
        }
        ASSERT_EQ(4u, studies.size());
        teaching_ = studies[0];
        research_ = studies[1];
        unlabelled_ = studies[2];
        spare_ = studies[3];
        // Removes the labels a study may already have, so that the ones put below are the only
        // ones.
        for (const std::string& study : studies)
        {
          for (const Json::Value& label :
               admin.Call("GET", "/studies/" + study + "/labels", kAdmin).json)
          {
            admin.Call("DELETE", "/studies/" + study + "/labels/" + label.asString(), kAdmin);
          }
        }
        ASSERT_EQ(200,
                  admin.Call("PUT", "/studies/" + teaching_ + "/labels/teaching", kAdmin).status);
        ASSERT_EQ(200,
                  admin.Call("PUT", "/studies/" + research_ + "/labels/research", kAdmin).status);
        // The spare study carries the teacher's label too. That makes it a study the teacher
        // reaches but a token made for another study must not.
        ASSERT_EQ(200, admin.Call("PUT", "/studies/" + spare_ + "/labels/teaching", kAdmin).status);
      }

      static void TearDownTestSuite()
      {
        // The host is null when the setup failed before creating it.
        if (host_)
        {
          const std::string log = host_->GetStandardError();
          // Proves that requests were written to the log. Without this line, the absence of tokens
          // checked below would say nothing.
          EXPECT_NE(std::string::npos, log.find("POST /instances -> 200"))
            << "the requests were traced";
          for (const char* secret : {kAdmin, kTeacher, kReader, kGhost, kResearcher})
          {
            EXPECT_EQ(std::string::npos, log.find(secret)) << "a user's token is in the host's log";
          }
          // Covers the tokens made through CreateToken; one obtained by a direct call is not in
          // this list.
          for (const std::string& token : issued_)
          {
            EXPECT_EQ(std::string::npos, log.find(token)) << "an issued token is in the host's log";
          }
          EXPECT_EQ(0, host_->Stop()) << log;
        }
        // The host goes before its folder, so that the files are not removed under a running
        // process.
        host_.reset();
        storage_.reset();
      }

      static Client MakeClient() { return Client(host_->GetPort()); }

      // The "Token" of a new token of `type` for the study, asked by the user.
      static Answer CreateToken(const std::string& user, const std::string& type,
                                const std::string& study, const std::string& extraMembers = "")
      {
        // The extra members are pasted in as raw JSON after "Type", so they must be empty or begin
        // with a comma, as in , "ValidityDuration": 1. The whole answer is returned, not just the
        // token, because callers also check refusals.
        const std::string body = R"({"Resources": [{"MorvaneId": ")" + study +
                                 R"(", "Level": "study"}], "Type": ")" + type + "\"" +
                                 extraMembers + "}";
        Answer answer = MakeClient().Call("PUT", "/auth/tokens/" + type, user, body);
        if (answer.json.isMember("Token"))
        {
          // Remembered for the search of the log in TearDownTestSuite. A refused request has no
          // "Token" and adds nothing.
          issued_.push_back(answer.json["Token"].asString());
        }
        return answer;
      }

      // Asked as the administrator, so that it works for a study whatever the user under test may
      // reach.
      static std::string StudyInstanceUid(const std::string& study)
      {
        return MakeClient()
          .Call("GET", "/studies/" + study, kAdmin)
          .json["MainDicomTags"]["StudyInstanceUID"]
          .asString();
      }

      // Static because the test framework makes a new fixture object for each test, while the host
      // and its studies are shared by the suite.
      static std::unique_ptr<TemporaryDirectory> storage_;
      static std::unique_ptr<DevHostProcess> host_;
      static std::string teaching_, research_, unlabelled_, spare_;
      static std::vector<std::string> issued_;
    };

    std::unique_ptr<TemporaryDirectory> AccessControl::storage_;
    std::unique_ptr<DevHostProcess> AccessControl::host_;
    std::string AccessControl::teaching_, AccessControl::research_, AccessControl::unlabelled_,
      AccessControl::spare_;
    std::vector<std::string> AccessControl::issued_;

    // Sends each request with a bare HTTP client, because the cases vary the very header that
    // Client would fill in.
    TEST_F(AccessControl, CredentialsComeFromTheThreeHeadersOrTheAddressAndOpenPathsNeedNone)
    {
      // One good credential is enough: an unknown token in one header does not spoil a known one
      // in another. Tokens are compared with case, as the upper-case row shows. The 404 row passed
      // the check and then found no route, which a 401 would have hidden.
      const struct
      {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
      } cases[] = {
        {"no credentials on the host's API", "/system", {}, 401},
        {"no credentials on the extension's configuration", "/ui/api/configuration", {}, 401},
        {"no credentials on a study list", "/studies", {}, 401},
        {"an open path", "/app/explorer.html", {}, 200},
        {"a folder of open paths (nothing serves it here, but it is not refused)",
         "/ui/app/index.html",
         {},
         404},
        {"beside an open path", "/app/explorer.html/more", {}, 401},
        {"a bearer authorization",
         "/system",
         {{"Authorization", std::string("Bearer ") + kReader}},
         200},
        {"an authorization without the bearer word", "/system", {{"authorization", kReader}}, 200},
        {"a token header", "/system", {{"token", kReader}}, 200},
        {"an auth-token header", "/system", {{"auth-token", kReader}}, 200},
        {"a token in the address", std::string("/system?token=") + kReader, {}, 200},
        {"an unknown token", "/system", {{"token", "not-a-user"}}, 401},
        {"an unknown token beside a known one",
         "/system",
         {{"token", "not-a-user"}, {"auth-token", kReader}},
         200},
        {"a user's token is not a password for another name",
         "/system",
         {{"token", "ADMIN-SECRET-1"}},
         401},
      };
      for (const auto& c : cases)
      {
        httplib::Client client("127.0.0.1", host_->GetPort());
        auto result = client.Get(c.path, c.headers);
        // ASSERT, because the result is dereferenced below.
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(c.status, result->status) << c.what;
        if (c.status == 401)
        {
          // A 401 has to name the scheme by which the client can authenticate.
          EXPECT_EQ("Bearer", result->get_header_value("WWW-Authenticate")) << c.what;
        }
      }
    }

    // Tries actions as users with and without the permission for them. Here 403 means a known user
    // without the right, unlike the 401 of a caller without valid credentials.
    TEST_F(AccessControl, AnActionNeedsItsPermissionAndTheWholeTableSpeaksOfRoles)
    {
      Client client = MakeClient();
      const std::string study = "/studies/" + teaching_;
      // Pairs of rows isolate one cause: the archive is refused to the reader and given to the
      // teacher, who alone of the two may download. The DICOMweb list goes the other way, since
      // the teacher is held to a label and the reader is not. The refused deletions come first, so
      // the later reads also show that the study is still there. The administrator's rows leave
      // things as they were: the log level stays at trace, and the extra label is removed again.
      const struct
      {
        const char* user;
        const char* method;
        std::string path;
        std::string body;
        int status;
      } cases[] = {
        {kReader, "DELETE", study, "", 403},
        {kTeacher, "DELETE", study, "", 403},
        {kReader, "POST", "/tools/bulk-delete", "{\"Resources\": [\"" + teaching_ + "\"]}", 403},
        {kReader, "POST", study + "/modify", "{\"Replace\": {\"StudyDescription\": \"x\"}}", 403},
        {kReader, "POST", study + "/anonymize", "{}", 403},
        {kReader, "PUT", study + "/labels/other", "", 403},
        {kReader, "POST", "/instances", "not DICOM", 403},
        {kReader, "PUT", "/tools/log-level", "verbose", 403},
        {kReader, "GET", study + "/archive", "", 403},
        {kGhost, "GET", study, "", 403},
        {kGhost, "POST", "/tools/find", "{\"Level\": \"Study\", \"Query\": {}}", 403},
        {kTeacher, "GET", "/dicom-web/studies", "", 403},
        {kTeacher, "GET", "/dicom-web/studies/1.2.3/metadata", "", 403},
        {kReader, "POST", "/dicom-web/studies", "", 403},
        {kTeacher, "GET", study + "/archive", "", 200},
        {kReader, "GET", "/dicom-web/studies", "", 200},
        {kReader, "GET", study, "", 200},
        {kAdmin, "PUT", "/tools/log-level", "trace", 200},
        {kAdmin, "PUT", study + "/labels/extra", "", 200},
        {kAdmin, "DELETE", study + "/labels/extra", "", 200},
      };
      for (const auto& c : cases)
      {
        const Answer answer = client.Call(c.method, c.path, c.user, c.body);
        EXPECT_EQ(c.status, answer.status)
          << c.user << " " << c.method << " " << c.path << ": " << answer.body;
        if (c.status == 403)
        {
          // A refusal must quote something in its message, which a bare status text would not.
          EXPECT_NE(std::string::npos, answer.json["Message"].asString().find('\"'))
            << "says who and what";
        }
      }
    }

    // Follows one label limit through searches, lists, resource routes, downloads, the change log
    // and the label list. The teacher should reach two of the four studies everywhere.
    TEST_F(AccessControl, AUserLimitedToALabelFindsListsWalksAndDownloadsOnlyItsStudies)
    {
      Client client = MakeClient();
      const std::string find = R"({"Level": "Study", "Query": {}, "Expand": true})";

      // The admin sees every study; the teacher those labelled "teaching"; the researcher,
      // whose profile has no role, those labelled "research".
      EXPECT_EQ(4u, client.Call("POST", "/tools/find", kAdmin, find).json.size());
      EXPECT_EQ((std::set<std::string>{teaching_, spare_}),
                IdsOf(client.Call("POST", "/tools/find", kTeacher, find).json));
      EXPECT_EQ((std::set<std::string>{research_}),
                IdsOf(client.Call("POST", "/tools/find", kResearcher, find).json));
      // The plain list is filtered like the search, though it returns bare identifiers and not
      // expanded objects.
      EXPECT_EQ((std::set<std::string>{teaching_, spare_}),
                IdsOf(client.Call("GET", "/studies", kTeacher).json));

      // The scope comes beside the caller's own constraints, at every level, and a limit
      // counts studies reached only.
      EXPECT_EQ(
        0u,
        client
          .Call(
            "POST", "/tools/find", kTeacher,
            R"({"Level": "Study", "Query": {}, "Labels": ["research"], "LabelsConstraint": "Any"})")
          .json.size());
      // Three of the four studies lack the label "research", and two of those are within the
      // teacher's reach, so a limit of 1 leaves 1. Had the limit been applied before the scope,
      // the unlabelled study could have used it up and left none.
      EXPECT_EQ(
        1u,
        client
          .Call(
            "POST", "/tools/find", kTeacher,
            R"({"Level": "Study", "Query": {}, "Labels": ["research"], "LabelsConstraint": "None", "Limit": 1})")
          .json.size());
      const Json::Value series = client
                                   .Call("POST", "/tools/find", kTeacher,
                                         R"({"Level": "Series", "Query": {}, "Expand": true})")
                                   .json;
      // Without a series to look at, the loop below would pass without checking anything.
      ASSERT_FALSE(series.empty());
      for (const Json::Value& one : series)
      {
        EXPECT_TRUE(one["ParentStudy"] == teaching_ || one["ParentStudy"] == spare_);
      }
      // The administrator looks this up, because the teacher is refused the study itself.
      const std::string patientOfResearch =
        client.Call("GET", "/studies/" + research_, kAdmin).json["ParentPatient"].asString();
      for (const Json::Value& patient :
           client.Call("POST", "/tools/find", kTeacher, R"({"Level": "Patient", "Query": {}})")
             .json)
      {
        EXPECT_NE(patientOfResearch, patient.asString())
          << "a patient with a study out of reach is out of reach";
      }

      // Resource routes, downloads and archives of several studies.
      const std::string seriesOfResearch =
        client.Call("GET", "/studies/" + research_, kAdmin).json["Series"][0].asString();
      // An archive of several studies is refused as a whole when one is out of reach, even though
      // the other could be downloaded alone. A study without labels is refused like one with a
      // foreign label. An unknown identifier gives 404, not 403.
      const struct
      {
        std::string path;
        int status;
      } routes[] = {
        {"/studies/" + teaching_, 200},
        {"/studies/" + teaching_ + "/series", 200},
        {"/studies/" + teaching_ + "/archive", 200},
        {"/studies/" + research_, 403},
        {"/studies/" + unlabelled_, 403},
        {"/series/" + seriesOfResearch, 403},
        {"/series/" + seriesOfResearch + "/instances", 403},
        {"/studies/" + research_ + "/media", 403},
        {"/patients/" + patientOfResearch, 403},
        {"/tools/create-archive?resources=" + teaching_ + "," + research_, 403},
        {"/tools/create-archive?resources=" + teaching_, 200},
        {"/studies/no-such-study", 404},
      };
      for (const auto& route : routes)
      {
        EXPECT_EQ(route.status, client.Call("GET", route.path, kTeacher).status) << route.path;
      }

      // The most recent walk: the change log names only what the teacher reaches.
      const Json::Value changes = client.Call("GET", "/changes?limit=10000", kTeacher).json;
      ASSERT_TRUE(changes["Changes"].isArray());
      // An empty log would make the loop below pass without a check.
      EXPECT_FALSE(changes["Changes"].empty());
      std::set<std::string> reachable = {teaching_, spare_};
      for (const Json::Value& change : changes["Changes"])
      {
        const std::string id = change["ID"].asString();
        const std::string type = change["ResourceType"].asString();
        // For a study, the change names the study itself; the other types are replaced below by
        // the studies they belong to.
        std::set<std::string> studies = {id};
        if (type == "Series" || type == "Instance")
        {
          // Resolved as the administrator, so that an entry the teacher should not have seen shows
          // up as a failed comparison and not as a refused lookup.
          studies = {
            client
              .Call("GET", (type == "Series" ? "/series/" : "/instances/") + id + "/study", kAdmin)
              .json["ID"]
              .asString()};
        }
        else if (type == "Patient")
        {
          // A patient can have several studies, and each of them must be within reach for the
          // patient to be named.
          studies = IdsOf(client.Call("GET", "/patients/" + id + "/studies", kAdmin).json);
        }
        for (const std::string& study : studies)
        {
          EXPECT_TRUE(reachable.count(study)) << type << " " << id;
        }
      }
      // The administrator's log must be longer, which shows that entries were left out for the
      // teacher. The high limit keeps both answers from being cut to one page.
      EXPECT_GT(client.Call("GET", "/changes?limit=10000", kAdmin).json["Changes"].size(),
                changes["Changes"].size());

      // Labels in use: only the authorized ones.
      EXPECT_EQ(ParseJson(R"(["teaching"])"), client.Call("GET", "/tools/labels", kTeacher).json);
    }

    // Compares the profile answers of a user with a role, one with a profile of his own and one
    // whose role is missing from the document.
    TEST_F(AccessControl, TheProfileSaysWhoTheCallerIsAndWhatTheRoleGives)
    {
      Client client = MakeClient();
      const Json::Value plugins = client.Call("GET", "/plugins", kReader).json;
      EXPECT_NE(plugins.end(),
                std::find(plugins.begin(), plugins.end(), Json::Value("authorization")))
        << "the stand-in appears as the access-control extension";

      const Json::Value teacher = client.Call("GET", "/auth/user/profile", kTeacher).json;
      EXPECT_EQ("teacher", teacher["name"].asString());
      EXPECT_EQ(ParseJson(R"(["view", "download", "share"])"), teacher["permissions"]);
      EXPECT_EQ(ParseJson(R"(["teaching"])"), teacher["authorized-labels"]);
      EXPECT_EQ(ParseJson(R"(["teacher"])"), teacher["roles"]);

      // This user has no role, so the rights must come from the profile in the configuration,
      // together with the e-mail address.
      const Json::Value researcher = client.Call("GET", "/auth/user/profile", kResearcher).json;
      EXPECT_EQ("researcher@example.org", researcher["email"].asString());
      EXPECT_EQ(ParseJson(R"(["view"])"), researcher["permissions"]);

      // A role that the document lacks gives an empty list of permissions, not an error: the user
      // is known but may do nothing.
      EXPECT_EQ(ParseJson("[]"),
                client.Call("GET", "/auth/user/profile", kGhost).json["permissions"]);
      EXPECT_EQ(401, client.Call("GET", "/auth/user/profile", "").status);
      for (const char* secret : {kTeacher, kResearcher})
      {
        // The profile describes the caller without repeating the token that was sent.
        EXPECT_EQ(std::string::npos,
                  client.Call("GET", "/auth/user/profile", secret).body.find(secret));
      }

      const Json::Value permissions =
        client.Call("GET", "/auth/settings/permissions", kReader).json;
      // The count is asserted first, because the last check reads index 13, the fourteenth entry.
      ASSERT_EQ(14u, permissions.size());
      EXPECT_EQ("all", permissions[0].asString());
      EXPECT_EQ("admin-permissions", permissions[13].asString());
    }

    // Widens the teacher's role and then restores it, watching one study open and close again. The
    // host is shared, so the last steps matter to the other tests as much as to this one.
    TEST_F(AccessControl, OnlyAnAdministratorChangesTheRolesAndTheChangeAppliesAtOnce)
    {
      Client client = MakeClient();
      // A reader may read the roles, though not change them. The first answer must equal the
      // configured document, and it is kept for the restoration at the end.
      Json::Value roles = client.Call("GET", "/auth/settings/roles", kReader).json;
      EXPECT_EQ(ParseJson(kRoles), roles);

      // A changed copy: the teacher gains "research" beside "teaching".
      Json::Value wider = roles;
      wider["roles"]["teacher"]["authorized-labels"].append("research");
      EXPECT_EQ(403, client.Call("PUT", "/auth/settings/roles", kTeacher, Compact(wider)).status);
      // The refused change must also have had no effect, so the study is still closed to the
      // teacher.
      EXPECT_EQ(403, client.Call("GET", "/studies/" + research_, kTeacher).status);

      // Sent by the administrator, so that the 400 is due to the document and not to missing
      // rights.
      const struct
      {
        const char* what;
        const char* document;
      } refused[] = {
        {"not an object", "[]"},
        {"no roles", R"({"available-labels": []})"},
        {"an unknown permission",
         R"({"roles": {"r": {"permissions": ["fly"], "authorized-labels": []}}})"},
        {"labels that are not a list",
         R"({"roles": {"r": {"permissions": [], "authorized-labels": "*"}}})"},
        {"not JSON", "{"},
      };
      for (const auto& c : refused)
      {
        EXPECT_EQ(400, client.Call("PUT", "/auth/settings/roles", kAdmin, c.document).status)
          << c.what;
      }

      ASSERT_EQ(200, client.Call("PUT", "/auth/settings/roles", kAdmin, Compact(wider)).status);
      // Read back whole, which also shows that none of the refused documents left anything behind.
      EXPECT_EQ(wider, client.Call("GET", "/auth/settings/roles", kAdmin).json);
      // The very next request sees the new role; the host was not restarted and the teacher's
      // token is the same.
      EXPECT_EQ(200, client.Call("GET", "/studies/" + research_, kTeacher).status);

      // Other tests count on the teacher reaching "teaching" alone, so the role goes back to what
      // it was. The check after it shows that taking a right away applies at once too.
      ASSERT_EQ(200, client.Call("PUT", "/auth/settings/roles", kAdmin, Compact(roles)).status);
      EXPECT_EQ(403, client.Call("GET", "/studies/" + research_, kTeacher).status);
    }

    // Uses a token as the sole credential: on its own study, on others and for actions it does not
    // grant, and then lets a short one run out.
    TEST_F(AccessControl, AnInstantLinkTokenOpensExactlyItsStudyUntilItExpires)
    {
      Client client = MakeClient();
      const Answer created =
        CreateToken(kTeacher, "download-instant-link", teaching_, R"(, "ValidityDuration": 3600)");
      ASSERT_EQ(200, created.status) << created.body;
      const std::string token = created.json["Token"].asString();
      EXPECT_TRUE(created.json["Url"].isNull())
        << "an instant link opens the address the interface built";
      EXPECT_TRUE(created.json["ExpirationDate"].isString());

      // The token stands in the address and no user's token is sent. The spare study is within the
      // creator's labels and still refused, so the token reaches less than the teacher who made
      // it. Deleting is refused even on the token's own study.
      const struct
      {
        std::string method;
        std::string path;
        int status;
      } uses[] = {
        {"GET", "/studies/" + teaching_ + "/archive?token=" + token, 200},
        {"GET", "/studies/" + teaching_ + "?token=" + token, 200},
        {"GET", "/studies/" + spare_ + "?token=" + token, 403},
        {"GET", "/studies/" + research_ + "/archive?token=" + token, 403},
        {"DELETE", "/studies/" + teaching_ + "?token=" + token, 403},
      };
      for (const auto& use : uses)
      {
        EXPECT_EQ(use.status, client.Call(use.method, use.path, "").status)
          << use.method << " " << use.path;
      }
      // The same token works in the header as well, and a search with it finds its one study.
      EXPECT_EQ(
        (std::set<std::string>{teaching_}),
        IdsOf(
          client.Call("POST", "/tools/find", token, R"({"Level": "Study", "Query": {}})").json));
      EXPECT_EQ(403, CreateToken(token, "download-instant-link", teaching_).status)
        << "a token makes no tokens";

      // A validity of one second: the token stops working by itself.
      const Answer brief =
        CreateToken(kTeacher, "viewer-instant-link", teaching_, R"(, "ValidityDuration": 1)");
      ASSERT_EQ(200, brief.status);
      const std::string briefPath =
        "/studies/" + teaching_ + "?token=" + brief.json["Token"].asString();
      // Asks again every 100 milliseconds until the status changes, rather than sleeping for a
      // fixed time that a slow machine could exceed. After 60 seconds the loop gives up with
      // status 200, and the check below fails.
      int status = 200;
      for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           status == 200 && std::chrono::steady_clock::now() < deadline;)
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = client.Call("GET", briefPath, "").status;
      }
      EXPECT_EQ(401, status);
      // The caller is told that the token has expired, not merely that it is refused.
      EXPECT_NE(std::string::npos,
                client.Call("GET", briefPath, "").json["Message"].asString().find("expired"));
    }

    // Each row breaks one condition, and one row breaks none. The administrator asks for the
    // unknown type and study and for the malformed dates, so that a missing permission cannot be
    // the cause of those statuses.
    TEST_F(AccessControl, ATokenIsMadeOnlyOfStudiesTheCreatorReachesAndWithThePermissionOfItsType)
    {
      const struct
      {
        const char* what;
        const char* user;
        const char* type;
        std::string study;
        std::string extra;
        int status;
      } cases[] = {
        {"a study out of the creator's labels", kTeacher, "download-instant-link", research_, "",
         403},
        {"a share without the share permission", kReader, "tiber-app-publication", teaching_, "",
         403},
        {"a download without the download permission", kReader, "download-instant-link", teaching_,
         "", 403},
        {"a viewer link with view", kReader, "viewer-instant-link", teaching_, "", 200},
        {"an unknown type", kAdmin, "no-such-link", teaching_, "", 404},
        {"an unknown study", kAdmin, "viewer-instant-link", "no-such-study", "", 404},
        {"a validity that is not a number of seconds", kAdmin, "viewer-instant-link", teaching_,
         R"(, "ValidityDuration": "1h")", 400},
        {"a date that is not a date", kAdmin, "viewer-instant-link", teaching_,
         R"(, "ExpirationDate": "tomorrow")", 400},
        {"no credentials", "", "viewer-instant-link", teaching_, "", 401},
      };
      for (const auto& c : cases)
      {
        EXPECT_EQ(c.status, CreateToken(c.user, c.type, c.study, c.extra).status) << c.what;
      }
    }

    // Follows a share from its creation through the address handed out to the decoder, which
    // answers with a place to go or a reason for refusal.
    TEST_F(AccessControl, AShareLinkLandsOnTheLandingPageAndTheDecoderTellsWhereOrWhyNot)
    {
      Client client = MakeClient();
      const Answer share =
        CreateToken(kTeacher, "tiber-app-publication", teaching_, R"(, "ValidityDuration": 0)");
      ASSERT_EQ(200, share.status) << share.body;
      const std::string token = share.json["Token"].asString();
      // The full address includes the port the host got for this run, so it is built here rather
      // than written out.
      EXPECT_EQ("http://127.0.0.1:" + std::to_string(host_->GetPort()) +
                  "/ui/app/token-landing.html?token=" + token,
                share.json["Url"].asString());
      EXPECT_FALSE(share.json.isMember("ExpirationDate")) << "a share of duration 0 never expires";

      // A minute ago: expired, and recent enough to be told so rather than forgotten.
      const std::time_t minuteAgo = std::time(nullptr) - 60;
      std::tm parts = {};
      // Universal time, to agree with the Z at the end of the format. The text takes 20 characters
      // and its terminator, well within the 32.
      gmtime_r(&minuteAgo, &parts);
      char date[32];
      std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%SZ", &parts);
      const Answer past = CreateToken(kTeacher, "tiber-app-publication", teaching_,
                                      std::string(", \"ExpirationDate\": \"") + date + "\"");
      // A date already past is accepted when the token is made; it is the decoder that reports it
      // as expired.
      ASSERT_EQ(200, past.status);

      // The member to look at is the address on success and the error code otherwise. The redirect
      // names the study by its DICOM UID, not by the host's identifier, and carries the token
      // along. Sixty-four letters have the right form and so are "unknown", while "abc" is
      // "invalid".
      const struct
      {
        const char* what;
        std::string value;
        const char* member;
        std::string expected;
      } decoded[] = {
        {"a valid share", token, "RedirectUrl",
         "/tiber-viewer/index.html?study=" + StudyInstanceUid(teaching_) + "&token=" + token},
        {"an expired one", past.json["Token"].asString(), "ErrorCode", "expired"},
        {"one of the right form never issued", std::string(64, 'a'), "ErrorCode", "unknown"},
        {"one of another form", "abc", "ErrorCode", "invalid"},
        {"a user's token is no share", kTeacher, "ErrorCode", "invalid"},
      };
      for (const auto& c : decoded)
      {
        // The landing page decodes before it has any credential.
        const Answer answer =
          client.Call("POST", "/auth/tokens/decode", "",
                      R"({"TokenKey": "token", "TokenValue": ")" + c.value + "\"}");
        // Decoding succeeds as a request even for a bad token; the verdict is in the body.
        ASSERT_EQ(200, answer.status) << c.what;
        EXPECT_EQ(c.expected, answer.json[c.member].asString()) << c.what;
      }
      // The share is also a working credential on the host's own API, for its study and not for
      // the spare one.
      EXPECT_EQ(200, client.Call("GET", "/studies/" + teaching_ + "?token=" + token, "").status);
      EXPECT_EQ(403, client.Call("GET", "/studies/" + spare_ + "?token=" + token, "").status);
    }

    // Runs two hosts one after the other on the same folder. The first saves roles and issues a
    // share, and the second must know both although its configuration still holds the original
    // roles.
    TEST(AccessControlStorage, SavedRolesAndIssuedTokensSurviveARestartWithoutTokensInTheClear)
    {
      TemporaryDirectory storage;
      const std::string folder = storage.GetPath() + "/storage";
      std::string token;
      // Differs from the configured roles: the teacher loses "download" and the limit to one
      // label, and the reader is gone. The test puts no label on the uploaded study, so the share
      // below depends on that wider reach.
      const std::string wider =
        R"({"available-labels": ["teaching"], "roles": {"admin": {"permissions": ["all"],
        "authorized-labels": ["*"]}, "teacher": {"permissions": ["view", "share"], "authorized-labels": ["*"]}}})";
      std::string study;
      {
        DevHostProcess host(AccessControlConfiguration(folder));
        ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
        Client client(host.GetPort());
        ASSERT_EQ(200, client.Call("PUT", "/auth/settings/roles", kAdmin, wider).status);

        std::string file;
        DevHost::SampleDataOptions options;
        options.studies = 1;
        options.slicesPerSeries = 1;
        options.imageSize = 16;
        DevHost::GenerateSampleData(
          options,
          [&](const DevHost::ParsedDicomFile& one) {
            // One instance is enough to have a study, so the files generated after the first are
            // skipped.
            if (file.empty())
            {
              one.SaveToMemory(file);
            }
          },
          [](const DevHost::SampleStudyLabels&) {});
        httplib::Client upload("127.0.0.1", host.GetPort());
        auto stored = upload.Post("/instances", {{"token", kAdmin}}, file, "application/dicom");
        ASSERT_TRUE(stored && stored->status == 200);
        study = ParseJson(stored->body)["ParentStudy"].asString();

        const Answer created =
          client.Call("PUT", "/auth/tokens/tiber-app-publication", kTeacher,
                      R"({"Resources": [{"MorvaneId": ")" + study + R"(", "Level": "study"}]})");
        ASSERT_EQ(200, created.status) << created.body;
        token = created.json["Token"].asString();
        // The first host must have stopped cleanly before the second opens its folder.
        EXPECT_EQ(0, host.Stop());
      }

      std::string tokensFile;
      // The function is called on the spot to read the whole file. A missing file throws nothing
      // and gives an empty text, which the next check catches; otherwise the search for the token
      // would pass on nothing.
      ASSERT_NO_THROW(tokensFile = [&] {
        std::ifstream stream(folder + "/access-control/tokens.json");
        std::stringstream content;
        content << stream.rdbuf();
        return content.str();
      }());
      EXPECT_FALSE(tokensFile.empty());
      EXPECT_EQ(std::string::npos, tokensFile.find(token)) << "the token itself is not stored";

      DevHostProcess again(AccessControlConfiguration(folder));
      ASSERT_TRUE(again.WaitUntilReady()) << again.GetStandardError();
      Client client(again.GetPort());
      // The saved roles win over those in the configuration.
      EXPECT_EQ(ParseJson(wider), client.Call("GET", "/auth/settings/roles", kAdmin).json);
      // The token still opens the study, although the file does not contain its text.
      EXPECT_EQ(200, client.Call("GET", "/studies/" + study + "?token=" + token, "").status);
      EXPECT_EQ(std::string::npos, again.GetStandardError().find(token));
    }

    TEST(AccessControlStorage, WithoutAnAuthorizationSectionNothingIsChecked)
    {
      // The empty folder does not matter, since the setting is removed two lines below.
      Json::Value configuration = AccessControlConfiguration("");
      // The users and roles stay configured, which shows that they alone do not switch the checks
      // on.
      configuration.removeMember("Authorization");
      configuration.removeMember("StorageDirectory");
      DevHostProcess host(configuration);
      ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
      Client client(host.GetPort());
      EXPECT_EQ(200, client.Call("GET", "/studies", "").status);
      // The routes under /auth do not exist without the section, so even a known user's token gets
      // 404.
      EXPECT_EQ(404, client.Call("GET", "/auth/user/profile", kAdmin).status);
      const Json::Value plugins = client.Call("GET", "/plugins", "").json;
      EXPECT_EQ(plugins.end(),
                std::find(plugins.begin(), plugins.end(), Json::Value("authorization")));
    }
  }
}
