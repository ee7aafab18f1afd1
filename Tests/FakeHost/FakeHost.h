// An in-process stand-in for the host, for unit tests of the adapter and of the plugin core.
//
// It hands out a MorvanePluginContext whose service entry records every call with a decoded copy
// of its record, answers from a script the test sets up, and tracks every block of memory it
// gives out: blocks are allocated with malloc and must come back through the context's Free,
// exactly once. Releasing a pointer the host never handed out, or one already released, is
// recorded as an error; so is a block still held when the test checks for leaks.
//
// Only one FakeHost may exist at a time (the context's Free carries no context argument, so the
// release function finds the host through a process-wide pointer). Every FakeHost hands out the
// same context record, so code that keeps the context for good (the framework's logging facility
// does) reaches whichever host exists later; with none, services answer 6 (bad sequence of
// calls). Services may be called from several threads at once; set the script up before.
//
//   FakeHost host;
//   host.AnswerGet("/plugins", R"(["lumora"])");
//   MorvanePlugins::SetGlobalContext(host.GetContext());
//   ...
//   EXPECT_EQ(1u, host.Calls(MorvanePluginService_RestApiGet).size());
//   host.ExpectNoLeaks();

#pragma once

#include <MorvaneCPlugin.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace FakeHostTesting
{
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  // One service call as the host received it. Text and number fields are listed in the order
  // of the record's fields; a null text pointer is an empty optional.
  struct ServiceCall
  {
    int32_t service = 0;
    std::vector<std::optional<std::string>> texts;
    std::vector<uint64_t> numbers;
    std::optional<std::string>
      body;              // answer, request body or hashed bytes; nullopt for a null pointer
    HeaderList headers;  // header names and values of 3015, 3016
    bool headerNamesNull = false;
    bool headerValuesNull = false;
    MorvanePluginRestOutput* output = nullptr;               // answer handle of the 2000 family
    MorvanePluginRestCallback restCallback = nullptr;        // 1004
    MorvanePluginOnChangeCallback changeCallback = nullptr;  // 1003
    const void* handle = nullptr;                            // image of 23, query of 7003
    bool targetWasEmpty = true;  // out buffer held null data and size 0 on entry

    // The text at an index, "" for a null or missing field.
    std::string Text(size_t index) const;
  };

  // What a route callback gave back when the host invoked it.
  struct RouteAnswer
  {
    MorvanePluginErrorCode result = 0;
    int answerCount = 0;  // calls of 2000: more than one is a handler fault
    std::string body;
    std::string mimeType;
    HeaderList headers;                         // service 2007, in call order
    std::optional<std::string> redirect;        // service 2002
    std::optional<uint16_t> status;             // service 2003
    std::optional<std::string> allowedMethods;  // service 2005
    std::optional<std::string> errorDetails;    // service 2013
    std::optional<uint8_t> errorDetailsLog;
  };

  // An incoming request for InvokeRoute.
  struct RouteRequest
  {
    MorvanePluginHttpMethod method = MorvanePluginHttpMethod_Get;
    HeaderList headers;
    HeaderList query;
    std::string body;
  };

  class FakeHost
  {
  public:
    explicit FakeHost(const std::string& version = "mainline");
    ~FakeHost();

    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    MorvanePluginContext* GetContext();

    // --- Script -----------------------------------------------------------------------------

    // Answers of the host's REST API (3001 to 3016), by method and exact URI. A URI without an
    // answer gets 17 (unknown resource). The extensions flag does not change the answer; tests
    // read it from the recorded call. An empty body is handed out as an allocated block of size
    // 0, which the caller must release like any other.
    void AnswerRest(MorvanePluginHttpMethod method, const std::string& uri, const std::string& body,
                    MorvanePluginErrorCode code = 0, uint16_t httpStatus = 200);
    void AnswerGet(const std::string& uri, const std::string& body)
    {
      AnswerRest(MorvanePluginHttpMethod_Get, uri, body);
    }
    void AnswerPost(const std::string& uri, const std::string& body)
    {
      AnswerRest(MorvanePluginHttpMethod_Post, uri, body);
    }
    void AnswerPut(const std::string& uri, const std::string& body)
    {
      AnswerRest(MorvanePluginHttpMethod_Put, uri, body);
    }
    void AnswerDelete(const std::string& uri)
    {
      AnswerRest(MorvanePluginHttpMethod_Delete, uri, "");
    }
    void FailRest(MorvanePluginHttpMethod method, const std::string& uri,
                  MorvanePluginErrorCode code)
    {
      AnswerRest(method, uri, "", code);
    }

    // Answers of the HTTP client (service 18) by method and URL; unscripted URLs get 17.
    void AnswerHttpClient(MorvanePluginHttpMethod method, const std::string& url,
                          const std::string& body, MorvanePluginErrorCode code = 0);

    // Bytes handed out by the buffer services keyed by one text of their record: 15 (path),
    // 3000 (instance id), 23 and 7003 (key ""). Unscripted keys get 13 for 15, 17 otherwise.
    void AnswerBuffer(int32_t service, const std::string& key, const std::string& bytes);

    // Service 13: the whole configuration text; nullopt makes the host succeed with a null string.
    void SetConfiguration(const std::optional<std::string>& text) { configuration_ = text; }

    // Service 24: the digest text; without one the host answers a digest of its own (hex of a
    // 64-bit hash, which changes whenever the bytes change).
    void SetDigest(const std::string& digest) { digest_ = digest; }

    // Service 21: the JSON text answered for any DICOM buffer; nullopt answers a null string.
    void SetDicomJson(const std::optional<std::string>& text) { dicomJson_ = text; }

    // Service 30: the MIME type of a path; an unscripted path succeeds with a null type.
    void SetMimeType(const std::string& path, const std::string& mimeType);

    // Any service: answer this code without doing anything (no allocation, no callback stored).
    // FailService(MorvanePluginService_CreateMemoryBuffer, 4) refuses every allocation; code 0
    // serves the service normally again.
    void FailService(int32_t service, MorvanePluginErrorCode code);

    // Any service: the test's own answer, for the services whose records the fake does not
    // decode (jobs, peers, images, the HTTP client...). The handler reads the record itself and
    // runs without the host's lock, so it may call back into the extension, which may call
    // services in turn. The call is recorded with its number only. FailService wins over it.
    // Memory it hands out must come from AllocateForTest so that it is accounted for.
    using ServiceHandler = std::function<MorvanePluginErrorCode(const void* params)>;
    void HandleService(int32_t service, ServiceHandler handler);
    void* AllocateForTest(size_t size);
    char* AllocateStringForTest(const std::string& text);

    // --- Records ----------------------------------------------------------------------------

    std::vector<ServiceCall> Calls() const;
    std::vector<ServiceCall> Calls(int32_t service) const;
    size_t CallCount() const;
    void ClearCalls();

    // The messages of one log service (1, 2, 3) in order.
    std::vector<std::string> LogLines(int32_t service) const;

    // --- Memory accounting ------------------------------------------------------------------

    size_t Allocations() const;                     // blocks handed out so far
    size_t Releases() const;                        // blocks given back correctly
    size_t LiveAllocations() const;                 // blocks handed out and not yet given back
    std::vector<std::string> MemoryErrors() const;  // foreign pointers, double releases

    // Gives back to the host a block the test took over on purpose (for instance through
    // MemoryBuffer::Release), so the fake does not report it as leaked.
    void ReleaseForTest(void* block);

    // Adds a GoogleTest failure for each block still held and each memory error.
    void ExpectNoLeaks() const;

    // --- Calling into the extension ---------------------------------------------------------

    // Invokes the route registered (service 1004) whose regular expression matches the whole
    // URL, with the capture groups in the request record. A URL that no route matches adds a
    // GoogleTest failure and gives result 17 (unknown resource) without calling anything.
    RouteAnswer InvokeRoute(const std::string& url, const RouteRequest& request = RouteRequest());

    // Invokes one callback directly with the given groups.
    RouteAnswer InvokeCallback(MorvanePluginRestCallback callback, const std::string& url,
                               const std::vector<std::string>& groups,
                               const RouteRequest& request = RouteRequest());

    // Routes registered so far, as (regular expression, callback), in registration order.
    std::vector<std::pair<std::string, MorvanePluginRestCallback>> Routes() const;

    // Calls every change callback registered with service 1003; gives the last non-zero result.
    MorvanePluginErrorCode NotifyChange(MorvanePluginChangeType change,
                                        MorvanePluginResourceType resource, const char* resourceId);

  private:
    struct ScriptedAnswer
    {
      std::string body;
      MorvanePluginErrorCode code = 0;
      uint16_t httpStatus = 200;
    };

    struct ActiveOutput;

    static MorvanePluginErrorCode InvokeServiceEntry(MorvanePluginContext* context, int32_t service,
                                                     const void* params);
    static void FreeEntry(void* block);

    MorvanePluginErrorCode Dispatch(int32_t service, const void* params);
    MorvanePluginErrorCode Serve(ServiceCall& call, int32_t service, const void* params);
    MorvanePluginErrorCode ServeRest(MorvanePluginHttpMethod method, const char* uri,
                                     MorvanePluginMemoryBuffer* target, uint16_t* httpStatus,
                                     MorvanePluginMemoryBuffer* answerHeaders);
    MorvanePluginErrorCode FillBuffer(MorvanePluginMemoryBuffer* target,
                                      const ScriptedAnswer* answer,
                                      MorvanePluginErrorCode missingCode);
    void CaptureAnswer(int32_t service, const void* params);

    void* Allocate(size_t size);
    char* AllocateString(const std::string& text);
    void Release(void* block);

    mutable std::mutex mutex_;
    std::map<std::pair<int32_t, std::string>, ScriptedAnswer> restAnswers_;
    std::map<std::pair<int32_t, std::string>, ScriptedAnswer> httpAnswers_;
    std::map<std::pair<int32_t, std::string>, std::string> bufferAnswers_;
    std::optional<std::string> configuration_ = std::string("{}");
    std::optional<std::string> digest_;
    std::optional<std::string> dicomJson_ = std::string("{}");
    std::map<std::string, std::string> mimeTypes_;
    std::map<int32_t, MorvanePluginErrorCode> failures_;
    std::map<int32_t, ServiceHandler> handlers_;

    std::vector<ServiceCall> calls_;
    std::vector<std::pair<std::string, MorvanePluginRestCallback>> routes_;
    std::vector<MorvanePluginOnChangeCallback> changeCallbacks_;
    std::vector<ActiveOutput*> activeOutputs_;

    std::map<void*, size_t> live_;
    std::set<void*> released_;
    size_t allocations_ = 0;
    size_t releases_ = 0;
    std::vector<std::string> memoryErrors_;
  };
}
