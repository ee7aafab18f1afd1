// In-process cost of the extension's answers, each beside a plain copy of the same bytes.
//
// A minimal host stands at the C interface: it keeps the registered routes, copies every answer
// body into its own buffer (as a server copies it into its HTTP answer), and computes digests.
// The handlers run exactly as the host would call them, behind the adapter's exception barrier.
//
//   build-release/PluginBenchmarks --benchmark_min_time=0.5

#include <PluginLifecycle.h>
#include <PluginState.h>

#include <EmbeddedResources.h>

#include <MorvaneCPlugin.h>

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  // The context stores this object's address and current_ points at it too, so a host has to stay
  // where it was built for as long as the extension may call back.
  class BenchmarkHost
  {
  public:
    explicit BenchmarkHost(const std::string& configuration) : configuration_(configuration)
    {
      context_.hostHandle = this;
      context_.morvaneVersion = "mainline";
      // Strings handed out by Duplicate come from malloc, so the matching release function is
      // std::free.
      context_.Free = &std::free;
      context_.InvokeService = &BenchmarkHost::Invoke;
      // Invoke finds its host through this pointer, so it must be set before the context goes to
      // InitializePlugin. With two hosts, the one built last would receive the calls of both.
      current_ = this;
    }

    MorvanePluginContext* GetContext() { return &context_; }

    // Finds a callback by the exact text of its registered pattern; no regular expression is
    // evaluated. A missing route throws, so a benchmark stops instead of timing nothing.
    MorvanePluginRestCallback Route(const std::string& pattern) const
    {
      auto found = routes_.find(pattern);
      if (found == routes_.end())
      {
        throw std::runtime_error("no route " + pattern);
      }
      return found->second;
    }

    // Calls the route like an HTTP GET; gives the answer the host received.
    const std::string& Get(MorvanePluginRestCallback callback, const char* url,
                           const char* group = nullptr)
    {
      const char* groups[] = {group};
      MorvanePluginHttpRequest request;
      std::memset(&request, 0, sizeof(request));
      request.method = MorvanePluginHttpMethod_Get;
      // A null group gives a count of 0, so the null entry in groups is not announced to the
      // handler.
      request.groupsCount = (group == nullptr ? 0 : 1);
      request.groups = groups;

      // answer_ is shared by successive calls. Without this, a callback that returns 0 without
      // answering would seem to give the previous body.
      answer_.clear();
      if (callback(reinterpret_cast<MorvanePluginRestOutput*>(this), url, &request) != 0)
      {
        throw std::runtime_error(std::string("route failed: ") + url);
      }
      return answer_;
    }

  private:
    // Copies the terminating null too, so a text of 4 characters takes 5 bytes. The receiver owns
    // the block and gives it back through the context's Free.
    static char* Duplicate(const std::string& text)
    {
      char* copy = static_cast<char*>(std::malloc(text.size() + 1));
      std::memcpy(copy, text.c_str(), text.size() + 1);
      return copy;
    }

    // Static, to fit the plain C function pointer in the context. The service number decides which
    // structure params points to, so a case must cast to the type of its own service.
    static MorvanePluginErrorCode Invoke(MorvanePluginContext*, int32_t service, const void* params)
    {
      BenchmarkHost& host = *current_;

      switch (service)
      {
        case MorvanePluginService_GetConfiguration:
          *static_cast<const MorvanePluginRetrieveDynamicString*>(params)->result =
            Duplicate(host.configuration_);
          return 0;

        case MorvanePluginService_RegisterRestCallbackNoLock:
        {
          const auto& record = *static_cast<const MorvanePluginRestCallbackRecord*>(params);
          host.routes_.emplace(record.pathRegularExpression, record.callback);
          return 0;
        }

        case MorvanePluginService_AnswerBuffer:
        {
          const auto& record = *static_cast<const MorvanePluginAnswerBuffer*>(params);
          // The length is explicit, so bodies containing zero bytes are kept whole. This is the
          // copy that MeasureCopy reproduces.
          host.answer_.assign(static_cast<const char*>(record.answer), record.answerSize);
          return 0;
        }

        case MorvanePluginService_ComputeSha1:
        {
          const auto& record = *static_cast<const MorvanePluginComputeHash*>(params);
          // The digest is the decimal text of std::hash over a copy of the bytes: equal bytes give
          // equal text within one run, but it is no real SHA-1.
          const std::string bytes(static_cast<const char*>(record.data), record.size);
          *record.result = Duplicate(std::to_string(std::hash<std::string>()(bytes)));
          return 0;
        }

        case MorvanePluginService_RestApiGet:
        case MorvanePluginService_RestApiGetAfterPlugins:
        case MorvanePluginService_RestApiGetWithHeaders:
          return 17;  // nothing to list

        // Success is reported without writing a result, so a service that must return something
        // through params needs its own case.
        default:
          return 0;  // logs, properties, headers, change callback: accepted, nothing to keep
      }
    }

    static BenchmarkHost* current_;

    MorvanePluginContext context_;
    std::string configuration_;
    std::map<std::string, MorvanePluginRestCallback> routes_;
    std::string answer_;
  };

  BenchmarkHost* BenchmarkHost::current_ = nullptr;

  // One started extension for the whole program, as in a server.
  BenchmarkHost& StartedHost()
  {
    static std::unique_ptr<BenchmarkHost> host;
    if (!host)
    {
      host.reset(new BenchmarkHost(R"({"Lumora": {"Theme": "dark"}})"));
      // The extension registers its routes through Invoke, so Route finds nothing before this
      // call.
      if (Lumora::InitializePlugin(host->GetContext()) != 0)
      {
        throw std::runtime_error("initialization failed");
      }

      Json::Value siblings;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      const std::string text =
        R"({"ohif": {"Enabled": true, "RootUri": "../ohif/", "DataSource": "dicom-json"},
                                   "dicom-web": {"Enabled": true, "RootUri": "../dicom-web/app/"},
                                   "gdcm": {"Enabled": true}})";
      reader->parse(text.data(), text.data() + text.size(), &siblings, nullptr);
      Lumora::PublishSiblingState(siblings, false);
    }
    return *host;
  }

  // On equal sizes the first key listed stays, because the comparison is strict: sizes 10, 40, 40
  // select the second. With no asset above 0 bytes the key is empty, and the callers' substr(1)
  // then throws.
  std::string LargestAssetKey()
  {
    namespace Resources = Morvane::EmbeddedResources;
    std::list<std::string> keys;
    Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);

    std::string largest;
    size_t largestSize = 0;
    for (const std::string& key : keys)
    {
      const size_t size =
        Resources::GetDirectoryResourceSize(Resources::WEB_APPLICATION_ASSETS, key.c_str());
      if (size > largestSize)
      {
        largest = key;
        largestSize = size;
      }
    }
    return largest;
  }

  void Measure(benchmark::State& state, const std::function<const std::string&()>& answer)
  {
    size_t bytes = 0;
    for (auto _ : state)
    {
      const std::string& body = answer();
      benchmark::DoNotOptimize(body.data());
      bytes = body.size();
    }
    // bytes holds the size of the last body, so the total is right only if the answers keep one
    // size: 1000 iterations of 2048 bytes report 2048000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["answer_bytes"] = static_cast<double>(bytes);
  }

  void MeasureCopy(benchmark::State& state, const std::string& bytes)
  {
    // Declared outside the loop, so its storage is reused after the first assignment, as that of
    // answer_ is in the host.
    std::string target;
    for (auto _ : state)
    {
      target.assign(bytes.data(), bytes.size());
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["answer_bytes"] = static_cast<double>(bytes.size());
  }

  void LargestEmbeddedAsset(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    const MorvanePluginRestCallback route = host.Route("/ui/app/assets/(.*)");
    // Drops the key's first character: /main.js gives the name main.js and the URL
    // /ui/app/assets/main.js. The name is also passed as the group, since the host runs no regular
    // expression to extract it.
    const std::string name = LargestAssetKey().substr(1);
    const std::string url = "/ui/app/assets/" + name;
    state.SetLabel(name);
    // The explicit return type matters: without it the lambda would return a copy, and Measure
    // would hold a reference to a destroyed temporary.
    Measure(state,
            [&]() -> const std::string& { return host.Get(route, url.c_str(), name.c_str()); });
  }

  void LargestEmbeddedAsset_PlainCopy(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    const std::string name = LargestAssetKey().substr(1);
    // The answer is fetched once, before timing starts. MeasureCopy then reads the host's answer_
    // by reference, which stays unchanged because the loop calls no route.
    MeasureCopy(state,
                host.Get(host.Route("/ui/app/assets/(.*)"), "/ui/app/assets/x", name.c_str()));
  }

  void ThemedEntryPage(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    const MorvanePluginRestCallback route = host.Route("/ui/app/index.html");
    Measure(state, [&]() -> const std::string& { return host.Get(route, "/ui/app/index.html"); });
  }

  void ThemedEntryPage_PlainCopy(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    MeasureCopy(state, host.Get(host.Route("/ui/app/index.html"), "/ui/app/index.html"));
  }

  void ConfigurationApi(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    const MorvanePluginRestCallback route = host.Route("/ui/api/configuration");
    Measure(state,
            [&]() -> const std::string& { return host.Get(route, "/ui/api/configuration"); });
  }

  void ConfigurationApi_PlainCopy(benchmark::State& state)
  {
    BenchmarkHost& host = StartedHost();
    MeasureCopy(state, host.Get(host.Route("/ui/api/configuration"), "/ui/api/configuration"));
  }
}

BENCHMARK(LargestEmbeddedAsset);
BENCHMARK(LargestEmbeddedAsset_PlainCopy);
BENCHMARK(ThemedEntryPage);
BENCHMARK(ThemedEntryPage_PlainCopy);
BENCHMARK(ConfigurationApi)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConfigurationApi_PlainCopy)->Unit(benchmark::kMicrosecond);

// Supplies a main that reads the --benchmark options and runs the benchmarks registered above.
BENCHMARK_MAIN();
