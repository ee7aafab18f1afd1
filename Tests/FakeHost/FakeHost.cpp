// Script, records and memory accounting of the fake host. The services themselves are decoded
// and answered in FakeHostServices.cpp; calls into the extension live in FakeHostRoutes.cpp.

#include "FakeHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace FakeHostTesting
{
  namespace
  {
    // The release function of the context has no context argument, so it finds the host here.
    FakeHost* currentHost_ = nullptr;

    // One record for every host, so that a pointer kept past a host's life stays valid.
    std::string sharedVersion_;
    MorvanePluginContext sharedContext_ = {};

    std::string Describe(const void* block)
    {
      std::ostringstream s;
      s << block;
      return s.str();
    }
  }


  std::string ServiceCall::Text(size_t index) const
  {
    if (index < texts.size() && texts[index])
    {
      return *texts[index];
    }
    return "";
  }


  FakeHost::FakeHost(const std::string& version)
  {
    if (currentHost_ != nullptr)
    {
      throw std::logic_error("only one FakeHost may exist at a time");
    }
    currentHost_ = this;

    sharedVersion_ = version;
    sharedContext_.hostHandle = this;
    sharedContext_.morvaneVersion = sharedVersion_.c_str();
    sharedContext_.Free = &FakeHost::FreeEntry;
    sharedContext_.InvokeService = &FakeHost::InvokeServiceEntry;
  }


  MorvanePluginContext* FakeHost::GetContext()
  {
    return &sharedContext_;
  }


  FakeHost::~FakeHost()
  {
    // Blocks still held were reported by ExpectNoLeaks; give them back so that the sanitizer's
    // own leak report points at real leaks only.
    for (auto& block : live_)
    {
      free(block.first);
    }
    currentHost_ = nullptr;
    sharedContext_.hostHandle = nullptr;
  }


  MorvanePluginErrorCode FakeHost::InvokeServiceEntry(MorvanePluginContext* context,
                                                      int32_t service, const void* params)
  {
    if (context == nullptr)
    {
      return 35;  // null pointer
    }
    if (context->hostHandle == nullptr)
    {
      return 6;  // no host any more
    }
    return static_cast<FakeHost*>(context->hostHandle)->Dispatch(service, params);
  }


  void FakeHost::FreeEntry(void* block)
  {
    if (currentHost_ == nullptr)
    {
      // No host to account for it: the extension outlived its host. Nothing safe to do.
      return;
    }
    currentHost_->Release(block);
  }


  void FakeHost::AnswerRest(MorvanePluginHttpMethod method, const std::string& uri,
                            const std::string& body, MorvanePluginErrorCode code,
                            uint16_t httpStatus)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    restAnswers_[std::make_pair(static_cast<int32_t>(method), uri)] =
      ScriptedAnswer{body, code, httpStatus};
  }


  void FakeHost::AnswerHttpClient(MorvanePluginHttpMethod method, const std::string& url,
                                  const std::string& body, MorvanePluginErrorCode code)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    httpAnswers_[std::make_pair(static_cast<int32_t>(method), url)] =
      ScriptedAnswer{body, code, 200};
  }


  void FakeHost::AnswerBuffer(int32_t service, const std::string& key, const std::string& bytes)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bufferAnswers_[std::make_pair(service, key)] = bytes;
  }


  void FakeHost::SetMimeType(const std::string& path, const std::string& mimeType)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mimeTypes_[path] = mimeType;
  }


  void FakeHost::FailService(int32_t service, MorvanePluginErrorCode code)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (code == 0)
    {
      failures_.erase(service);
    }
    else
    {
      failures_[service] = code;
    }
  }


  void FakeHost::HandleService(int32_t service, ServiceHandler handler)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[service] = std::move(handler);
  }


  void* FakeHost::AllocateForTest(size_t size)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return Allocate(size);
  }


  char* FakeHost::AllocateStringForTest(const std::string& text)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return AllocateString(text);
  }


  std::vector<ServiceCall> FakeHost::Calls() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }


  std::vector<ServiceCall> FakeHost::Calls(int32_t service) const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ServiceCall> result;
    for (const ServiceCall& call : calls_)
    {
      if (call.service == service)
      {
        result.push_back(call);
      }
    }
    return result;
  }


  size_t FakeHost::CallCount() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }


  void FakeHost::ClearCalls()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }


  std::vector<std::string> FakeHost::LogLines(int32_t service) const
  {
    std::vector<std::string> lines;
    for (const ServiceCall& call : Calls(service))
    {
      lines.push_back(call.Text(0));
    }
    return lines;
  }


  size_t FakeHost::Allocations() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocations_;
  }


  size_t FakeHost::Releases() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
  }


  size_t FakeHost::LiveAllocations() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }


  std::vector<std::string> FakeHost::MemoryErrors() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return memoryErrors_;
  }


  void FakeHost::ReleaseForTest(void* block)
  {
    Release(block);
  }


  void FakeHost::ExpectNoLeaks() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& block : live_)
    {
      ADD_FAILURE() << "host block " << block.first << " of " << block.second
                    << " bytes was never released";
    }
    for (const std::string& error : memoryErrors_)
    {
      ADD_FAILURE() << error;
    }
  }


  void* FakeHost::Allocate(size_t size)
  {
    // Called with mutex_ held. A block of size 0 is still a real block that must come back.
    void* block = malloc(size == 0 ? 1 : size);
    if (block == nullptr)
    {
      throw std::bad_alloc();
    }
    live_[block] = size;
    released_.erase(block);  // malloc may hand out an address again once it was released
    allocations_++;
    return block;
  }


  char* FakeHost::AllocateString(const std::string& text)
  {
    char* block = static_cast<char*>(Allocate(text.size() + 1));
    text.copy(block, text.size());
    block[text.size()] = '\0';
    return block;
  }


  void FakeHost::Release(void* block)
  {
    if (block == nullptr)
    {
      return;  // like free(NULL)
    }

    std::lock_guard<std::mutex> lock(mutex_);
    auto found = live_.find(block);
    if (found != live_.end())
    {
      live_.erase(found);
      released_.insert(block);
      releases_++;
      free(block);
    }
    else if (released_.count(block) > 0)
    {
      memoryErrors_.push_back("host block " + Describe(block) + " was released twice");
    }
    else
    {
      memoryErrors_.push_back("released " + Describe(block) + ", which the host never allocated");
    }
  }
}
