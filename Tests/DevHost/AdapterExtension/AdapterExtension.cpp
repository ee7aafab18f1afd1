// An extension built on the adapter (the object layer the shipped library uses), so that each
// wrapper of the host's HTTP client, jobs, peers, DICOM instances, images, find matchers, chunked
// requests and metrics is shown working against the dev host. Each route runs one wrapper and
// answers what it saw as JSON; failures reach the host through the adapter's exception barrier.

#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <Logging.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace MorvanePlugins;

namespace
{
  const char* const kName = "devhost-adapter";

  std::string Body(const MorvanePluginHttpRequest* request)
  {
    return request->bodySize == 0
             ? ""
             : std::string(static_cast<const char*>(request->body), request->bodySize);
  }

  Json::Value BodyAsJson(const MorvanePluginHttpRequest* request)
  {
    Json::Value body;
    if (!ReadJson(body, Body(request)))
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat, "The body is not JSON");
    }
    return body;
  }

  Json::Value ToJson(const HttpHeaders& headers)
  {
    Json::Value result(Json::objectValue);
    for (const auto& header : headers)
    {
      result[header.first] = header.second;
    }
    return result;
  }

  // A producer of the chunks listed in the request; one that is not a string fails the producer
  // with ErrorCode_BadRequest.
  class ListedChunks : public HttpClient::IRequestBody
  {
  private:
    Json::Value chunks_;
    Json::ArrayIndex next_ = 0;

  public:
    explicit ListedChunks(const Json::Value& chunks) : chunks_(chunks) {}

    bool ReadNextChunk(std::string& chunk) override
    {
      if (next_ == chunks_.size())
      {
        return false;
      }
      const Json::Value& listed = chunks_[next_++];
      if (!listed.isString())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_BadRequest, "Not a chunk");
      }
      chunk = listed.asString();
      return true;
    }
  };

  // Keeps a streamed answer and counts its chunks.
  class CountingAnswer : public HttpClient::IAnswer
  {
  public:
    HttpHeaders headers;
    std::string body;
    unsigned int chunks = 0;

    void AddHeader(const std::string& name, const std::string& value) override
    {
      headers[name] = value;
    }
    void AddChunk(const void* data, size_t size) override
    {
      body.append(static_cast<const char*>(data), size);
      chunks++;
    }
  };

  // POST /adapter/http-client {"Url", "Method", "Headers", "Username", "Password", "Timeout",
  // "Chunked", "Body" or "BodyChunks"}: the request through HttpClient, answered as
  // {"Status", "Headers", "Body", "AnswerChunks"}.
  void CallHttpClient(MorvanePluginRestOutput* output, const char*,
                      const MorvanePluginHttpRequest* request)
  {
    const Json::Value options = BodyAsJson(request);
    HttpClient client;
    client.SetUrl(options["Url"].asString());
    const std::string method = options.get("Method", "GET").asString();
    client.SetMethod(method == "POST"     ? MorvanePluginHttpMethod_Post
                     : method == "PUT"    ? MorvanePluginHttpMethod_Put
                     : method == "DELETE" ? MorvanePluginHttpMethod_Delete
                                          : MorvanePluginHttpMethod_Get);
    for (const std::string& name : options["Headers"].getMemberNames())
    {
      client.AddHeader(name, options["Headers"][name].asString());
    }
    if (options.isMember("Username"))
    {
      client.SetCredentials(options["Username"].asString(), options["Password"].asString());
    }
    client.SetTimeout(options.get("Timeout", 0).asUInt());
    client.SetChunkedMode(options.get("Chunked", true).asBool());

    std::unique_ptr<ListedChunks> chunks;
    if (options.isMember("BodyChunks"))
    {
      chunks.reset(new ListedChunks(options["BodyChunks"]));
      client.SetBody(*chunks);
    }
    else
    {
      client.SetBody(options.get("Body", "").asString());
    }

    CountingAnswer answer;
    client.Execute(answer);

    Json::Value result;
    result["Status"] = client.GetHttpStatus();
    result["Headers"] = ToJson(answer.headers);
    result["Body"] = answer.body;
    result["AnswerChunks"] = answer.chunks;
    AnswerJson(output, result);
  }

  // GET /adapter/peers/{uri}: the peers' snapshot, and a GET of the URI on the peer "recorder" by
  // name and on the first peer by index.
  void UsePeers(MorvanePluginRestOutput* output, const char*,
                const MorvanePluginHttpRequest* request)
  {
    MorvanePeers peers;
    peers.SetTimeout(10);
    const std::string uri = "/" + std::string(request->groups[0]);

    Json::Value result;
    result["Count"] = peers.GetPeersCount();
    result["Names"] = Json::arrayValue;
    for (uint32_t i = 0; i < peers.GetPeersCount(); i++)
    {
      result["Names"].append(peers.GetPeerName(i));
    }
    result["RecorderUrl"] = peers.GetPeerUrl("recorder");
    std::string site;
    result["Site"] =
      peers.LookupUserProperty(site, "recorder", "Site") ? Json::Value(site) : Json::Value();

    HttpHeaders headers{{"X-From-Extension", "adapter"}};
    Json::Value byName;
    result["ByNameOk"] = peers.DoGet(byName, "recorder", uri, headers);
    result["ByName"] = byName;

    MemoryBuffer byIndex;
    result["ByIndexOk"] = peers.DoGet(byIndex, peers.GetPeerIndex("recorder"), uri, headers);
    std::string text;
    byIndex.ToString(text);
    result["ByIndex"] = text;

    result["PostOk"] = peers.DoPost(byIndex, "recorder", uri, "posted", headers);
    result["UnknownNameOk"] = peers.DoGet(byIndex, "nobody", uri, headers);
    AnswerJson(output, result);
  }

  // POST /adapter/dicom with a DICOM file: what DicomInstance and MorvaneImage read from it.
  void ReadDicom(MorvanePluginRestOutput* output, const char*,
                 const MorvanePluginHttpRequest* request)
  {
    const std::string bytes = Body(request);
    DicomInstance instance(bytes.data(), bytes.size());

    Json::Value result;
    result["TransferSyntax"] = instance.GetTransferSyntaxUid();
    result["HasPixelData"] = instance.HasPixelData();
    instance.GetSimplifiedJson(result["Simplified"]);
    instance.GetJson(result["Tags"]);

    std::string raw;
    instance.GetRawFrame(raw, 0);
    result["RawFrameSize"] = static_cast<Json::UInt64>(raw.size());
    std::string serialized;
    instance.Serialize(serialized);
    result["SerializedSize"] = static_cast<Json::UInt64>(serialized.size());

    std::unique_ptr<MorvaneImage> frame(instance.GetDecodedFrame(0));
    result["Frame"]["Width"] = frame->GetWidth();
    result["Frame"]["Height"] = frame->GetHeight();
    result["Frame"]["PixelFormat"] = frame->GetPixelFormat();
    result["Frame"]["Pitch"] = frame->GetPitch();
    const uint8_t* pixels = static_cast<const uint8_t*>(frame->GetBuffer());
    unsigned int nonZero = 0;
    for (uint32_t i = 0; i < frame->GetPitch() * frame->GetHeight(); i++)
    {
      nonZero += (pixels[i] != 0 ? 1 : 0);
    }
    result["Frame"]["NonZeroBytes"] = nonZero;

    MemoryBuffer png;
    frame->CompressPngImage(png);
    MorvaneImage back;
    back.UncompressPngImage(png.GetData(), png.GetSize());
    result["PngRoundTrip"] =
      (back.GetWidth() == frame->GetWidth() && back.GetHeight() == frame->GetHeight() &&
       memcmp(back.GetBuffer(), frame->GetBuffer(),
              static_cast<size_t>(frame->GetPitch()) * frame->GetHeight()) == 0);

    MemoryBuffer jpeg;
    frame->CompressJpegImage(jpeg, 90);
    back.UncompressJpegImage(jpeg.GetData(), jpeg.GetSize());
    result["JpegSize"] = static_cast<Json::UInt64>(jpeg.GetSize());
    result["JpegWidth"] = back.GetWidth();

    MorvaneImage decoded;
    decoded.DecodeDicomImage(bytes.data(), bytes.size(), 0);
    result["DecodedWidth"] = decoded.GetWidth();

    std::unique_ptr<DicomInstance> transcoded(
      DicomInstance::Transcode(bytes.data(), bytes.size(), "1.2.840.10008.1.2"));
    result["Transcoded"] = transcoded->GetTransferSyntaxUid();
    AnswerJson(output, result);
  }

  // POST /adapter/dicom-png with a DICOM file: its first frame, answered as PNG by the host.
  void AnswerDicomAsPng(MorvanePluginRestOutput* output, const char*,
                        const MorvanePluginHttpRequest* request)
  {
    const std::string bytes = Body(request);
    MorvaneImage image;
    image.DecodeDicomImage(bytes.data(), bytes.size(), 0);
    image.AnswerPngImage(output);
  }

  // POST /adapter/match: "N\n", then a query dataset of N bytes, then the candidate dataset.
  void Match(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest* request)
  {
    const std::string body = Body(request);
    const size_t newline = body.find('\n');
    const size_t size = std::stoul(body.substr(0, newline));
    const std::string query = body.substr(newline + 1, size);
    const std::string candidate = body.substr(newline + 1 + size);

    FindMatcher matcher(query.data(), query.size());
    Json::Value result;
    result["Match"] = matcher.IsMatch(candidate.data(), candidate.size());
    AnswerJson(output, result);
  }

  // A job of "Steps" steps of "StepMilliseconds" each, that fails at step "FailAt" when given.
  // Its content tells how far it went and every stop reason and reset it heard.
  class CountingJob : public MorvaneJob
  {
  private:
    unsigned int steps_;
    unsigned int done_ = 0;
    unsigned int milliseconds_;
    int failAt_;
    Json::Value stops_ = Json::arrayValue;
    unsigned int resets_ = 0;

    void Publish()
    {
      Json::Value content;
      content["Steps"] = done_;
      content["Stops"] = stops_;
      content["Resets"] = resets_;
      UpdateContent(content);
    }

  public:
    CountingJob(unsigned int steps, unsigned int milliseconds, int failAt) :
      MorvaneJob("AdapterCounting"),
      steps_(steps),
      milliseconds_(milliseconds),
      failAt_(failAt)
    {
    }

    MorvanePluginJobStepStatus Step() override
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds_));
      if (static_cast<int>(done_) == failAt_)
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_CannotWriteFile);
      }
      done_++;
      UpdateProgress(static_cast<float>(done_) / static_cast<float>(steps_));
      Publish();
      return done_ == steps_ ? MorvanePluginJobStepStatus_Success
                             : MorvanePluginJobStepStatus_Continue;
    }

    void Stop(MorvanePluginJobStopReason reason) override
    {
      stops_.append(static_cast<int>(reason));
      Publish();
    }

    void Reset() override
    {
      done_ = 0;
      resets_++;
      failAt_ = -1;  // a job started again is given its chance
      UpdateProgress(0);
      Publish();
    }
  };

  // POST /adapter/jobs {"Steps", "StepMilliseconds", "FailAt", and the submission's options}.
  void SubmitJob(MorvanePluginRestOutput* output, const char*,
                 const MorvanePluginHttpRequest* request)
  {
    const Json::Value body = BodyAsJson(request);
    MorvaneJob::SubmitFromRestApiPost(
      output, body,
      new CountingJob(body.get("Steps", 3).asUInt(), body.get("StepMilliseconds", 20).asUInt(),
                      body.get("FailAt", -1).asInt()));
  }

  // GET /adapter/metrics/{name}: times a pause of 5 ms under that name.
  void TimeSomething(MorvanePluginRestOutput* output, const char*,
                     const MorvanePluginHttpRequest* request)
  {
    {
      MetricsTimer timer(request->groups[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    AnswerJson(output, Json::Value(Json::objectValue));
  }

  // Counts the pieces and bytes of a body that arrives in chunks.
  class CountingReader : public IChunkedRequestReader
  {
  private:
    unsigned int chunks_ = 0;
    uint64_t size_ = 0;
    uint32_t checksum_ = 0;

  public:
    void AddChunk(const void* data, size_t size) override
    {
      chunks_++;
      size_ += size;
      for (size_t i = 0; i < size; i++)
      {
        checksum_ = checksum_ * 31 + static_cast<const uint8_t*>(data)[i];
      }
    }

    void Execute(MorvanePluginRestOutput* output) override
    {
      Json::Value result;
      result["Chunks"] = chunks_;
      result["Size"] = static_cast<Json::UInt64>(size_);
      result["Checksum"] = checksum_;
      AnswerJson(output, result);
    }
  };

  IChunkedRequestReader* MakeReader(const char*, const MorvanePluginHttpRequest*)
  {
    return new CountingReader;
  }

  void UploadInfo(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    AnswerString(output, "chunked uploads go here", "text/plain");
  }
}


EXPORT int32_t MorvanePluginInitialize(MorvanePluginContext* context)
{
  try
  {
    SetGlobalContext(context, kName);
    Morvane::Logging::InitializePluginContext(context);
    RegisterRestCallback<CallHttpClient>("/adapter/http-client", true);
    RegisterRestCallback<UsePeers>("/adapter/peers/(.*)", true);
    RegisterRestCallback<ReadDicom>("/adapter/dicom", true);
    RegisterRestCallback<AnswerDicomAsPng>("/adapter/dicom-png", true);
    RegisterRestCallback<Match>("/adapter/match", true);
    RegisterRestCallback<SubmitJob>("/adapter/jobs", true);
    RegisterRestCallback<TimeSomething>("/adapter/metrics/([a-z_]+)", true);
    RegisterChunkedRestCallback<UploadInfo, MakeReader>("/adapter/upload");

    // A route of the host's own taken over by a chunked one, when the configuration names it
    // ("AdapterExtension": {"ChunkedRoute": "/instances"}).
    MorvaneConfiguration configuration;
    MorvaneConfiguration section(false);
    configuration.GetSection(section, "AdapterExtension");
    std::string takenOver;
    if (section.LookupStringValue(takenOver, "ChunkedRoute"))
    {
      RegisterChunkedRestCallback<UploadInfo, MakeReader>(takenOver);
    }
    return 0;
  }
  catch (...)
  {
    return -1;
  }
}

EXPORT void MorvanePluginFinalize()
{
  Morvane::Logging::Finalize();
  ResetGlobalContext();
}

EXPORT const char* MorvanePluginGetName()
{
  return kName;
}

EXPORT const char* MorvanePluginGetVersion()
{
  return "mainline";
}
