// The adapter's wrappers against the dev host: an extension built on the adapter, loaded by a
// real lumora-devhost, exercised over HTTP; a second server in this process plays the remote
// side of the HTTP client and the peer.

#include "DevHostProcess.h"
#include "HostFixture.h"

#include "Dicom/ParsedDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <MorvaneCPlugin.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace Morvane
{
  namespace DevHostTests
  {
    namespace
    {
      // The empty indentation puts the whole value on one line, which the job tests rely on when
      // they compare a list with text such as [2,4]. The same form serves as request body and as
      // failure message.
      std::string Write(const Json::Value& value)
      {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
      }

      // A small image instance: 8 x 4 pixels of 8-bit grayscale, rising values.
      std::string MakeDicom(const std::string& patientName, const std::string& studyDate,
                            const std::string& modality)
      {
        // The dataset belongs to the file object, so d stays usable only as long as its owner
        // lives. Fields are filled through d first, and ownership is handed over at the end.
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        DcmDataset& d = *file->getDataset();
        d.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
        // The instance UID is built from the length of the name and the date: DOE^JANE with
        // 20240315 gives 1.2.3.4.820240315. Two calls with names of equal length and the same date
        // therefore give the same UID, and study and series are fixed, so this does not suit a
        // test that needs distinct instances.
        d.putAndInsertString(DCM_SOPInstanceUID,
                             ("1.2.3.4." + std::to_string(patientName.size()) + studyDate).c_str());
        d.putAndInsertString(DCM_StudyInstanceUID, "1.2.3.5");
        d.putAndInsertString(DCM_SeriesInstanceUID, "1.2.3.6");
        d.putAndInsertString(DCM_PatientName, patientName.c_str());
        d.putAndInsertString(DCM_PatientID, "P1");
        d.putAndInsertString(DCM_StudyDate, studyDate.c_str());
        d.putAndInsertString(DCM_Modality, modality.c_str());
        d.putAndInsertUint16(DCM_SamplesPerPixel, 1);
        d.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
        d.putAndInsertUint16(DCM_Rows, 4);
        d.putAndInsertUint16(DCM_Columns, 8);
        d.putAndInsertUint16(DCM_BitsAllocated, 8);
        d.putAndInsertUint16(DCM_BitsStored, 8);
        d.putAndInsertUint16(DCM_HighBit, 7);
        d.putAndInsertUint16(DCM_PixelRepresentation, 0);
        // 4 rows of 8 columns with one sample of one byte make 32 bytes. The array must keep step
        // with Rows, Columns and BitsAllocated above, and the tests expect this same size for the
        // raw frame.
        Uint8 pixels[32];
        for (int i = 0; i < 32; i++)
        {
          // The largest value is 31 * 8 = 248, so the ramp fits a byte without wrapping and only
          // the first pixel is zero.
          pixels[i] = static_cast<Uint8>(i * 8);
        }
        d.putAndInsertUint8Array(DCM_PixelData, pixels, 32);
        std::string bytes;
        // The move passes the file to a temporary that is gone after this statement. Neither file
        // nor d may be used below it.
        DevHost::ParsedDicomFile(std::move(file)).SaveToMemory(bytes);
        return bytes;
      }

      // A C-FIND query dataset: the keys and their constraints.
      std::string MakeQuery(const std::vector<std::pair<DcmTagKey, std::string>>& keys)
      {
        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        DcmDataset& d = *file->getDataset();
        d.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
        for (const auto& key : keys)
        {
          // An empty constraint still inserts the element, with no value, which is how a query
          // asks for a field without restricting it.
          d.putAndInsertString(key.first, key.second.c_str());
        }
        // The query dataset carries no SOP class or instance UID of its own from which a file
        // header could be filled, so both are put into the meta information directly.
        file->getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPClassUID,
                                                UID_FINDStudyRootQueryRetrieveInformationModel);
        file->getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, "1.2.3.9");
        std::string bytes;
        DevHost::ParsedDicomFile(std::move(file)).SaveToMemory(bytes);
        return bytes;
      }

      // What the remote server received, for the tests to read.
      struct Received
      {
        // The remote server's threads write the fields while the test thread reads them, so both
        // sides take this mutex. Only the latest request is kept, since each recording overwrites
        // the fields of the one before.
        std::mutex mutex;
        std::string method, path, body, authorization, transferEncoding, custom, fromExtension;
      };
    }


    // The server and the host are started once and shared by the tests of the suite. State in
    // either outlives a single test, so a test should look only at the job it submitted or at the
    // request it has just caused.
    class AdapterAgainstDevHost : public ::testing::Test
    {
    protected:
      // These members are static because GoogleTest builds a new fixture object for each test,
      // while the suite's setup and teardown run without one.
      static std::unique_ptr<httplib::Server> remote_;
      static std::thread remoteThread_;
      static uint16_t remotePort_;
      static Received received_;
      static std::unique_ptr<DevHostProcess> host_;

      static void SetUpTestSuite()
      {
        remote_.reset(new httplib::Server);
        // The lambda captures nothing, as the record it fills is static, so the handlers can hold
        // copies of it. A header that is absent is stored as an empty string, which lets a test
        // expect "" for a request sent without Transfer-Encoding.
        auto record = [](const httplib::Request& request) {
          std::lock_guard<std::mutex> lock(received_.mutex);
          received_.method = request.method;
          received_.path = request.path;
          received_.body = request.body;
          received_.authorization = request.get_header_value("Authorization");
          received_.transferEncoding = request.get_header_value("Transfer-Encoding");
          received_.custom = request.get_header_value("X-Custom");
          received_.fromExtension = request.get_header_value("X-From-Extension");
        };
        remote_->Post("/echo",
                      [record](const httplib::Request& request, httplib::Response& response) {
                        record(request);
                        // A status other than 200 and a header of its own make it visible that the
                        // extension reports what the server answered and not a default.
                        response.status = 201;
                        response.set_header("X-Answer", "yes");
                        response.set_content("echo:" + request.body, "text/plain");
                      });
        remote_->Get("/streamed",
                     [record](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       // The provider runs after this handler has returned, so the counter lives
                       // on the heap and is shared with the lambda. A local variable would be gone
                       // by then.
                       auto count = std::make_shared<int>(0);
                       response.set_chunked_content_provider(
                         "text/plain", [count](size_t, httplib::DataSink& sink) {
                           // The test runs before the increment and the text is built after it:
                           // counts 0, 1 and 2 send piece1, piece2 and piece3, and the fourth call
                           // ends the answer.
                           if ((*count)++ < 3)
                           {
                             const std::string piece = "piece" + std::to_string(*count) + ";";
                             sink.write(piece.data(), piece.size());
                             // The pause spreads the pieces over time, so that the answer does not
                             // leave the server in one go.
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           }
                           else
                           {
                             sink.done();
                           }
                           return true;
                         });
                     });
        remote_->Get("/slow",
                     [record](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       // Three seconds must stay well above the one second timeout the test asks
                       // for, and below the 30 seconds the test's own client waits.
                       std::this_thread::sleep_for(std::chrono::seconds(3));
                       response.set_content("late", "text/plain");
                     });
        remote_->Get("/peer/system",
                     [record](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       // The space after the colon matters: the request by index is compared with
                       // this text byte for byte, while the one by name is compared after parsing.
                       response.set_content(R"({"Name": "recorder"})", "application/json");
                     });
        remote_->Post(
          "/peer/system", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 201;  // anything but 200 is a failure for the peer requests
            response.set_content("created", "text/plain");
          });
        // The port has to be known before the host starts, because the peer's URL in the host's
        // configuration contains it.
        remotePort_ = FindFreePort();
        // Binding here, before the thread starts, lets a port that cannot be bound stop the setup
        // with an assertion instead of failing inside the thread.
        ASSERT_TRUE(remote_->bind_to_port("127.0.0.1", remotePort_));
        remoteThread_ = std::thread([] { remote_->listen_after_bind(); });

        Json::Value configuration;
        configuration["Plugins"].append(GetAdapterExtensionPath());
        const std::string peerUrl = "http://127.0.0.1:" + std::to_string(remotePort_) + "/peer";
        // The two peers use the two forms of configuration: an array holding the URL, and an
        // object with named fields. The object form also carries Site, a property the extension
        // reads back.
        configuration["Peers"]["another"].append("http://127.0.0.1:9/");
        configuration["Peers"]["recorder"]["Url"] = peerUrl;
        configuration["Peers"]["recorder"]["Username"] = "alice";
        configuration["Peers"]["recorder"]["Password"] = "secret";
        configuration["Peers"]["recorder"]["Site"] = "north";
        host_.reset(new DevHostProcess(configuration));
        ASSERT_TRUE(host_->WaitUntilReady()) << host_->GetStandardError();
      }

      static void TearDownTestSuite()
      {
        // The setup may have stopped before the host was created. The exit code is checked with
        // EXPECT so that the cleanup below still runs when it is not 0.
        if (host_)
        {
          EXPECT_EQ(0, host_->Stop()) << host_->GetStandardError();
        }
        host_.reset();
        // The host has ended by now, so it sends no more requests to this server. The order then
        // matters: stop makes the listening call return, join waits for the thread to leave it,
        // and only after that may the server object be destroyed.
        remote_->stop();
        remoteThread_.join();
        remote_.reset();
      }

      static std::string RemoteUrl(const std::string& path)
      {
        return "http://127.0.0.1:" + std::to_string(remotePort_) + path;
      }

      static httplib::Client Client()
      {
        httplib::Client client("127.0.0.1", host_->GetPort());
        // The wait must cover the longest answer a test expects, such as a synchronous job that
        // replies only once its steps are done.
        client.set_read_timeout(30);
        return client;
      }

      static Json::Value Post(const std::string& path, const std::string& body,
                              int expectedStatus = 200,
                              const char* contentType = "application/json")
      {
        // Each call uses a fresh client and hence a new connection, so no connection state is
        // carried from one request to the next.
        auto result = Client().Post(path, body, contentType);
        if (!result)
        {
          ADD_FAILURE() << "no answer for " << path;
          // A null value lets the caller go on: looking up a member of it gives null again, which
          // reads as 0, false or an empty string, so the checks that follow fail without a crash.
          return Json::nullValue;
        }
        // A wrong status is recorded but does not end the test, and the body is still parsed and
        // returned, so that the caller's checks can add detail from it.
        if (expectedStatus != result->status)
        {
          const std::string log = host_->GetStandardError();
          // Only the end of the log is shown: of 10000 characters the last 3000, from position
          // 7000, and a log of 3000 or fewer in full.
          ADD_FAILURE() << path << " answered " << result->status << ": " << result->body
                        << "\nthe host's last lines:\n"
                        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        return ParseJson(result->body);
      }
    };

    std::unique_ptr<httplib::Server> AdapterAgainstDevHost::remote_;
    std::thread AdapterAgainstDevHost::remoteThread_;
    uint16_t AdapterAgainstDevHost::remotePort_ = 0;
    Received AdapterAgainstDevHost::received_;
    std::unique_ptr<DevHostProcess> AdapterAgainstDevHost::host_;


    TEST_F(AdapterAgainstDevHost, HttpClientRoundTripWithHeadersCredentialsAndBodiesBothWays)
    {
      // The cases cross the two choices, chunked or buffered sending and a whole body or a
      // producer. The encoding seen by the server must follow the first choice alone, while the
      // body must be the same in all four.
      const struct
      {
        const char* name;
        bool chunked;
        bool producer;
        const char* expectedTransferEncoding;
      } cases[] = {
        {"buffered", false, false, ""},
        {"streamed whole body", true, false, "chunked"},
        {"streamed producer", true, true, "chunked"},
        {"buffered producer", false, true, ""},
      };

      for (const auto& c : cases)
      {
        SCOPED_TRACE(c.name);
        Json::Value request;
        request["Url"] = RemoteUrl("/echo");
        request["Method"] = "POST";
        request["Headers"]["X-Custom"] = "value 1";
        request["Username"] = "bob";
        request["Password"] = "pw";
        request["Chunked"] = c.chunked;
        // The three chunks joined give exactly the text used as the whole body, so one set of
        // expectations serves both branches.
        if (c.producer)
        {
          request["BodyChunks"].append("first,");
          request["BodyChunks"].append("second,");
          request["BodyChunks"].append("third");
        }
        else
        {
          request["Body"] = "first,second,third";
        }

        const Json::Value answer = Post("/adapter/http-client", Write(request));
        EXPECT_EQ(201, answer["Status"].asInt());
        EXPECT_EQ("echo:first,second,third", answer["Body"].asString());
        EXPECT_EQ("yes", answer["Headers"]["X-Answer"].asString());

        // The lock is taken after the answer has arrived and released at the end of the iteration.
        // Held across the request, it would block the server's recording while this thread waits
        // for the answer.
        std::lock_guard<std::mutex> lock(received_.mutex);
        EXPECT_EQ("POST", received_.method);
        EXPECT_EQ("first,second,third", received_.body);
        EXPECT_EQ("Basic Ym9iOnB3", received_.authorization);  // bob:pw
        EXPECT_EQ("value 1", received_.custom);
        EXPECT_EQ(c.expectedTransferEncoding, received_.transferEncoding);
      }
    }


    TEST_F(AdapterAgainstDevHost, HttpClientStreamsTheAnswerAndHonoursTheTimeout)
    {
      // No method is given, and the server offers this path for GET alone, so the call also covers
      // the extension's default method.
      Json::Value request;
      request["Url"] = RemoteUrl("/streamed");
      Json::Value answer = Post("/adapter/http-client", Write(request));
      EXPECT_EQ(200, answer["Status"].asInt());
      EXPECT_EQ("piece1;piece2;piece3;", answer["Body"].asString());
      // Network reads may join several pieces into one, so the number of chunks the extension sees
      // is not fixed. The text above proves that nothing was lost.
      EXPECT_GE(answer["AnswerChunks"].asInt(), 1);

      // The host's timeout error reaches the extension's caller as the route's error.
      request["Url"] = RemoteUrl("/slow");
      request["Timeout"] = 1;
      answer = Post("/adapter/http-client", Write(request), 500);
      // Either code is accepted for the timeout. 9 is also the code expected below for a server
      // that cannot be reached.
      EXPECT_TRUE(answer["ErrorCode"].asInt() == 16 || answer["ErrorCode"].asInt() == 9)
        << Write(answer);

      // Nothing listens there.
      request["Url"] = "http://127.0.0.1:9/";
      request["Timeout"] = 2;
      answer = Post("/adapter/http-client", Write(request), 500);
      EXPECT_EQ(9, answer["ErrorCode"].asInt());
    }


    // A producer that fails gives the host its code, and the host fails the call with it: also
    // for a GET or DELETE, whose body the host reads to its end without sending it.
    TEST_F(AdapterAgainstDevHost, HttpClientFailsWithTheCodeOfAFailingProducer)
    {
      for (const char* method : {"GET", "DELETE", "POST", "PUT"})
      {
        SCOPED_TRACE(method);
        Json::Value request;
        request["Url"] = RemoteUrl("/echo");
        request["Method"] = method;
        // The first chunk is valid and the second is not, so the failure comes after the producer
        // has already delivered part of the body.
        request["BodyChunks"].append("first,");
        request["BodyChunks"].append(5);  // not a chunk: the producer throws ErrorCode_BadRequest
        const Json::Value answer = Post("/adapter/http-client", Write(request), 400);
        EXPECT_EQ(8, answer["ErrorCode"].asInt()) << Write(answer);  // ErrorCode_BadRequest
      }
    }


    TEST_F(AdapterAgainstDevHost, PeerRequestsByNameAndByIndexCarryThePeersCredentials)
    {
      // This one request makes the extension run its whole series of peer calls, by name, by
      // index, with POST and with an unknown name, and report the results together.
      auto result = Client().Get("/adapter/peers/system");
      ASSERT_TRUE(result);
      ASSERT_EQ(200, result->status) << result->body;
      const Json::Value answer = ParseJson(result->body);

      EXPECT_EQ(2, answer["Count"].asInt());
      EXPECT_EQ("another", answer["Names"][0].asString());
      EXPECT_EQ("recorder", answer["Names"][1].asString());
      // The peer was configured without a slash at the end and is reported with one, so a path can
      // be appended directly.
      EXPECT_EQ(RemoteUrl("/peer/"), answer["RecorderUrl"].asString());
      EXPECT_EQ("north", answer["Site"].asString());
      EXPECT_TRUE(answer["ByNameOk"].asBool());
      EXPECT_EQ("recorder", answer["ByName"]["Name"].asString());
      EXPECT_TRUE(answer["ByIndexOk"].asBool());
      EXPECT_EQ(R"({"Name": "recorder"})", answer["ByIndex"].asString());
      // The server did receive this POST, as the record below shows. The call counts as failed
      // only because of its status.
      EXPECT_FALSE(answer["PostOk"].asBool());  // 201
      EXPECT_FALSE(answer["UnknownNameOk"].asBool());

      // The record holds the last request that reached the server, which is the POST. The call to
      // the unknown peer leaves no trace in it.
      std::lock_guard<std::mutex> lock(received_.mutex);
      EXPECT_EQ("POST", received_.method);
      EXPECT_EQ("/peer/system", received_.path);
      EXPECT_EQ("posted", received_.body);
      EXPECT_EQ("Basic YWxpY2U6c2VjcmV0", received_.authorization);  // alice:secret
      EXPECT_EQ("adapter", received_.fromExtension);
    }


    TEST_F(AdapterAgainstDevHost, DicomInstanceIsParsedReadDecodedAndEncoded)
    {
      const std::string dicom = MakeDicom("DOE^JANE", "20240315", "CT");
      const Json::Value answer = Post("/adapter/dicom", dicom, 200, "application/dicom");

      // This is Explicit VR Little Endian. The extension later converts the instance to
      // 1.2.840.10008.1.2, Implicit VR Little Endian, so the two checks show that the syntax
      // really changed.
      EXPECT_EQ("1.2.840.10008.1.2.1", answer["TransferSyntax"].asString());
      EXPECT_TRUE(answer["HasPixelData"].asBool());
      EXPECT_EQ("DOE^JANE", answer["Simplified"]["PatientName"].asString());
      // 0008,0060 is the tag of Modality, read here from the full form of the tags, while the
      // patient name comes from the simplified one.
      EXPECT_EQ("CT", answer["Tags"]["0008,0060"]["Value"].asString());
      EXPECT_EQ(32, answer["RawFrameSize"].asInt());
      // Writing the parsed instance again must give as many bytes as were sent.
      EXPECT_EQ(dicom.size(), answer["SerializedSize"].asUInt64());
      EXPECT_EQ(8, answer["Frame"]["Width"].asInt());
      EXPECT_EQ(4, answer["Frame"]["Height"].asInt());
      EXPECT_EQ(MorvanePluginPixelFormat_Grayscale8, answer["Frame"]["PixelFormat"].asInt());
      // The pitch is the number of bytes from one row to the next: 8 pixels of one byte, with no
      // padding.
      EXPECT_EQ(8, answer["Frame"]["Pitch"].asInt());
      // 31 of the 32 source pixels are not zero. The bound of 30 leaves room for windowing to
      // bring one more down to zero.
      EXPECT_GE(answer["Frame"]["NonZeroBytes"].asInt(), 30);  // the rising values, windowed
      EXPECT_TRUE(answer["PngRoundTrip"].asBool());
      EXPECT_GT(answer["JpegSize"].asInt(), 100);
      EXPECT_EQ(8, answer["JpegWidth"].asInt());
      EXPECT_EQ(8, answer["DecodedWidth"].asInt());
      EXPECT_EQ("1.2.840.10008.1.2", answer["Transcoded"].asString());

      auto png = Client().Post("/adapter/dicom-png", dicom, "application/dicom");
      ASSERT_TRUE(png);
      EXPECT_EQ(200, png->status);
      EXPECT_EQ("image/png", png->get_header_value("Content-Type"));
      // The length is given so that exactly the first four bytes of the PNG signature are
      // compared. The escape ends before the P, which is not a hexadecimal digit.
      EXPECT_EQ(std::string("\x89PNG", 4), png->body.substr(0, 4));

      // Bytes that are not DICOM: the parse fails, and the route answers the adapter's code.
      const Json::Value refused = Post("/adapter/dicom", "not dicom", 500, "application/dicom");
      EXPECT_EQ(35,
                refused["ErrorCode"].asInt());  // ErrorCode_NullPointer, as the wrapper documents
    }


    TEST_F(AdapterAgainstDevHost, FindMatcherUsesTheArchivesMatching)
    {
      const std::string candidate = MakeDicom("DOE^JANE", "20240315", "CT");
      const struct
      {
        const char* name;
        // The pairs of a case go into one query. The candidate has to satisfy all of them, so CT
        // against MR refuses it even though the name matches.
        std::vector<std::pair<DcmTagKey, std::string>> keys;
        bool expected;
      } cases[] = {
        {"wildcard name", {{DCM_PatientName, "doe*"}}, true},
        {"other name", {{DCM_PatientName, "SMITH*"}}, false},
        {"date range holding it", {{DCM_StudyDate, "20240101-20241231"}}, true},
        {"date range before it", {{DCM_StudyDate, "-20231231"}}, false},
        {"alternatives", {{DCM_Modality, "MR\\CT"}}, true},
        {"every key must match", {{DCM_PatientName, "DOE*"}, {DCM_Modality, "MR"}}, false},
        {"empty keys only ask", {{DCM_PatientName, ""}, {DCM_StudyDate, ""}}, true},
      };

      for (const auto& c : cases)
      {
        SCOPED_TRACE(c.name);
        const std::string query = MakeQuery(c.keys);
        // The body is the query's length in decimal, a newline, the query and then the candidate.
        // Both parts are binary and could contain any separator, so the length is what tells where
        // the second begins: for a query of 300 bytes, 300 bytes after the newline.
        const Json::Value answer =
          Post("/adapter/match", std::to_string(query.size()) + "\n" + query + candidate, 200,
               "application/octet-stream");
        EXPECT_EQ(c.expected, answer["Match"].asBool());
      }
    }


    TEST_F(AdapterAgainstDevHost, JobsRunUnderJobsSynchronouslyOrNot)
    {
      // Synchronous (the default): the answer is the job's content once it succeeded.
      Json::Value answer = Post("/adapter/jobs", R"({"Steps": 4, "StepMilliseconds": 30})");
      EXPECT_EQ(4, answer["Steps"].asInt());

      // Asynchronous: the identifier at once, the job then seen under /jobs until it is done.
      answer = Post("/adapter/jobs",
                    R"({"Steps": 5, "StepMilliseconds": 60, "Asynchronous": true, "Priority": 3})");
      const std::string id = answer["ID"].asString();
      ASSERT_FALSE(id.empty());
      EXPECT_EQ("/jobs/" + id, answer["Path"].asString());

      Json::Value job;
      // The deadline turns a job that never ends into a failed check on its state instead of a
      // test that hangs.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      do
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto result = Client().Get("/jobs/" + id);
        ASSERT_TRUE(result);
        // Failure ends the loop as well as Success, so a failed job is reported at once and not
        // after two minutes.
        job = ParseJson(result->body);
      } while (job["State"].asString() != "Success" && job["State"].asString() != "Failure" &&
               std::chrono::steady_clock::now() < deadline);
      EXPECT_EQ("Success", job["State"].asString());
      EXPECT_EQ("AdapterCounting", job["Type"].asString());
      EXPECT_EQ(100, job["Progress"].asInt());
      EXPECT_EQ(5, job["Content"]["Steps"].asInt());

      auto list = Client().Get("/jobs");
      ASSERT_TRUE(list);
      EXPECT_NE(std::string::npos, list->body.find(id));

      // A job whose step throws fails, and the synchronous caller gets its error.
      answer = Post("/adapter/jobs", R"({"Steps": 3, "FailAt": 1, "StepMilliseconds": 10})", 500);
      EXPECT_EQ(1, answer["ErrorCode"].asInt()) << Write(answer);  // ErrorCode_PluginEngine

      // Options of the wrong type are refused before anything is submitted.
      answer = Post("/adapter/jobs", R"({"Priority": "high"})", 400);
      EXPECT_EQ(15, answer["ErrorCode"].asInt());
      EXPECT_EQ("Option \"Priority\" must be an integer", answer["Details"].asString());
    }


    TEST_F(AdapterAgainstDevHost, JobIsPausedResumedCanceledAndResubmitted)
    {
      // 40 steps of 25 ms take about a second, which leaves time to catch the job running, pause
      // it, and later cancel it before it completes.
      const Json::Value submitted =
        Post("/adapter/jobs", R"({"Steps": 40, "StepMilliseconds": 25, "Asynchronous": true})");
      const std::string id = submitted["ID"].asString();
      ASSERT_FALSE(id.empty());

      // Polls the job until its state is the one wanted.
      auto waitFor = [&](const std::string& state) {
        Json::Value job;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        do
        {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          auto result = Client().Get("/jobs/" + id);
          if (!result)
          {
            // The last state read was not the wanted one, or the loop would have ended, so leaving
            // here makes the check below fail. An ASSERT cannot be used because this lambda
            // returns a value.
            break;
          }
          job = ParseJson(result->body);
        } while (job["State"].asString() != state && std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(state, job["State"].asString()) << Write(job);
        return job;
      };
      auto ask = [&](const std::string& action, int expectedStatus = 200) {
        auto result = Client().Post("/jobs/" + id + "/" + action, "", "application/json");
        // An ASSERT in here leaves only the lambda. The test goes on, and the next wait for a
        // state shows the consequence.
        ASSERT_TRUE(result);
        EXPECT_EQ(expectedStatus, result->status) << action << ": " << result->body;
      };

      // The pause is sent once the job is known to be running, so it interrupts work in progress
      // and not a job still waiting to start.
      waitFor("Running");
      ask("pause");
      Json::Value job = waitFor("Paused");
      const int stepsWhenPaused = job["Content"]["Steps"].asInt();
      EXPECT_LT(stepsWhenPaused, 40);
      // The list grows by one reason at each stop and is kept across resuming and resubmitting: 2
      // for the pause, then 4 for the cancel, then 1 for the successful end.
      EXPECT_EQ(R"([2])", Write(job["Content"]["Stops"]));  // MorvanePluginJobStopReason_Paused
      ask("resubmit", 500);                                 // only a failed job starts again

      ask("resume");
      // Waiting for the job to run again makes the cancel hit a running job and not a paused one.
      waitFor("Running");
      ask("cancel");
      job = waitFor("Failure");
      EXPECT_EQ(37, job["ErrorCode"].asInt());  // ErrorCode_JobCanceled
      EXPECT_EQ(R"([2,4])", Write(job["Content"]["Stops"]));
      EXPECT_GE(job["Content"]["Steps"].asInt(), stepsWhenPaused);  // it went on where it stopped

      ask("resubmit");
      job = waitFor("Success");
      EXPECT_EQ(40, job["Content"]["Steps"].asInt());
      // One reset over the whole sequence: the resubmission starts the count again, while the
      // resume before it continued without a reset.
      EXPECT_EQ(1, job["Content"]["Resets"].asInt());
      EXPECT_EQ(R"([2,4,1])", Write(job["Content"]["Stops"]));
      ask("cancel", 500);  // a job that has ended

      auto unknown = Client().Post("/jobs/no-such-job/pause", "", "application/json");
      ASSERT_TRUE(unknown);
      // An unknown job gives 404, which sets it apart from a known job in the wrong state,
      // answered with 500 above.
      EXPECT_EQ(404, unknown->status);
    }


    TEST_F(AdapterAgainstDevHost, ChunkedUploadReachesTheReaderPieceByPiece)
    {
      std::string body(size_t(200) * 1024, '\0');
      uint32_t checksum = 0;
      for (size_t i = 0; i < body.size(); i++)
      {
        // The cast keeps the low 8 bits. The second term shifts the pattern every 1000 bytes:
        // without it the content would repeat every 256 bytes, and some misplaced pieces could go
        // unnoticed. For i = 1000 the sum is 7001, stored as 89.
        body[i] = static_cast<char>(i * 7 + i / 1000);
        // Each step depends on those before it, so the order of the bytes counts: 0, 7 and 14 give
        // 0, 7 and 231. Overflow wraps, as defined for unsigned numbers. The cast to uint8_t
        // prevents bytes above 127 from counting as negative where char is signed.
        checksum = checksum * 31 + static_cast<uint8_t>(body[i]);
      }

      // Sent with chunked transfer encoding, in pieces of 10000 bytes.
      auto offset = std::make_shared<size_t>(0);
      auto result = Client().Post(
        "/adapter/upload",
        [&body, offset](size_t, httplib::DataSink& sink) {
          if (*offset < body.size())
          {
            // 204800 bytes make 20 pieces of 10000 and a last one of 4800. The call after that
            // finds nothing left and ends the body.
            const size_t size = std::min<size_t>(10000, body.size() - *offset);
            sink.write(body.data() + *offset, size);
            *offset += size;
          }
          else
          {
            sink.done();
          }
          return true;
        },
        "application/octet-stream");
      ASSERT_TRUE(result);
      ASSERT_EQ(200, result->status) << result->body;
      const Json::Value answer = ParseJson(result->body);
      EXPECT_EQ(body.size(), answer["Size"].asUInt64());
      EXPECT_EQ(checksum, answer["Checksum"].asUInt());
      // The 21 pieces sent are regrouped on the way: 204800 / 65536 is 3.125, hence four chunks
      // for the reader.
      EXPECT_EQ(4, answer["Chunks"].asInt());  // 200 KiB in pieces of at most 64 KiB

      auto get = Client().Get("/adapter/upload");
      ASSERT_TRUE(get);
      EXPECT_EQ("chunked uploads go here", get->body);
      auto put = Client().Put("/adapter/upload", "x", "text/plain");
      ASSERT_TRUE(put);
      EXPECT_EQ(405, put->status);
      EXPECT_EQ("GET,POST", put->get_header_value("Allow"));
    }


    // The host streams an upload to POST /instances into a file before routing it: a chunked
    // route of an extension on that path reads its pieces from there.
    TEST(ChunkedRouteOnUploads, ReaderGetsTheBodyTheHostKeptInAFile)
    {
      Json::Value configuration;
      configuration["Plugins"].append(GetAdapterExtensionPath());
      // The setting moves the extension's chunked route onto the host's own upload path. This
      // would affect the shared host of the other tests, so this test starts one for itself.
      configuration["AdapterExtension"]["ChunkedRoute"] = "/instances";
      DevHostProcess host(configuration);
      ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();

      // 307205 bytes fill four pieces of 65536 and leave 45061 for a fifth, so a short last piece
      // is covered too.
      std::string body(300 * 1024 + 5, '\0');
      uint32_t checksum = 0;
      for (size_t i = 0; i < body.size(); i++)
      {
        body[i] = static_cast<char>(i * 13 + i / 777);
        checksum = checksum * 31 + static_cast<uint8_t>(body[i]);
      }
      const struct
      {
        const char* what;
        bool chunked;
      } cases[] = {{"with chunked transfer encoding", true}, {"with a Content-Length", false}};
      for (const auto& c : cases)
      {
        SCOPED_TRACE(c.what);
        httplib::Client client("127.0.0.1", host.GetPort());
        // The position starts anew for each case. One left at the end of the body by an earlier
        // upload would send nothing.
        auto offset = std::make_shared<size_t>(0);
        httplib::Result result =
          c.chunked ? client.Post(
                        "/instances",
                        [&body, offset](size_t, httplib::DataSink& sink) {
                          if (*offset < body.size())
                          {
                            // Here 30 pieces of 10000 bytes are followed by one of 7205.
                            const size_t size = std::min<size_t>(10000, body.size() - *offset);
                            sink.write(body.data() + *offset, size);
                            *offset += size;
                          }
                          else
                          {
                            sink.done();
                          }
                          return true;
                        },
                        "application/octet-stream")
                    : client.Post("/instances", body, "application/octet-stream");
        ASSERT_TRUE(result);
        ASSERT_EQ(200, result->status) << result->body;
        const Json::Value answer = ParseJson(result->body);
        // Both ways of sending must give the same size, checksum and number of chunks, so the
        // reader cannot tell which one the client used.
        EXPECT_EQ(body.size(), answer["Size"].asUInt64());
        EXPECT_EQ(checksum, answer["Checksum"].asUInt());
        EXPECT_EQ(5, answer["Chunks"].asInt());  // 300 KiB and 5 bytes in pieces of 64 KiB
      }
      // The host is stopped explicitly so that its exit code is checked as well.
      EXPECT_EQ(0, host.Stop()) << host.GetStandardError();
    }


    TEST_F(AdapterAgainstDevHost, MetricIsRecordedAndReadBackInPrometheusText)
    {
      // The last part of the path is the name under which the metric is looked up below. This
      // request has to come first, as it records the value.
      auto timed = Client().Get("/adapter/metrics/lumora_adapter_pause");
      ASSERT_TRUE(timed);
      ASSERT_EQ(200, timed->status);

      auto metrics = Client().Get("/tools/metrics-prometheus");
      ASSERT_TRUE(metrics);
      ASSERT_EQ(200, metrics->status);
      const std::string& text = metrics->body;
      EXPECT_NE(std::string::npos, text.find("# TYPE lumora_adapter_pause gauge\n"));
      // The newline before and the space after the name select the line with the value. The TYPE
      // line has a space before the name, and a longer name starting the same way has no space
      // after it.
      const size_t line = text.find("\nlumora_adapter_pause ");
      ASSERT_NE(std::string::npos, line) << text;
      // The conversion reads the number that follows the name and stops at the first character
      // that is not part of it.
      const double value =
        std::stod(text.substr(line + std::string("\nlumora_adapter_pause ").size()));
      EXPECT_GE(value, 5);  // whole milliseconds of a pause of 5 ms
      // The upper bound is generous, so a slow machine does not fail the test, while a value in a
      // much smaller unit would.
      EXPECT_LT(value, 5000);
    }
  }
}
