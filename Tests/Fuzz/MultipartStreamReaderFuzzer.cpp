// Multipart bodies arrive from clients in chunks of any size: the reader must hand over the same
// parts, and fail with the same code, whether it gets the body whole or in small chunks. The
// first two bytes choose the sizes of the chunks, which alternate; the rest is the body, whose
// boundary is "fz".

#include "FuzzSupport.h"

#include "MorvaneException.h"
#include "MultipartStreamReader.h"

using LumoraFuzzing::Require;
using Morvane::MultipartStreamReader;

namespace
{
  struct Outcome
  {
    std::vector<std::pair<MultipartStreamReader::HttpHeaders, std::string>> parts;
    int code = -1;  // the error code, -1 when none

    bool operator==(const Outcome& other) const
    {
      return parts == other.parts && code == other.code;
    }
  };

  class Recorder : public MultipartStreamReader::IHandler
  {
  public:
    Outcome& outcome_;

    explicit Recorder(Outcome& outcome) : outcome_(outcome) {}

    void ProcessPart(const MultipartStreamReader::HttpHeaders& headers, const void* part,
                     size_t size) override
    {
      outcome_.parts.emplace_back(headers, std::string(static_cast<const char*>(part), size));
    }
  };

  Outcome Read(const std::string& body, size_t firstSize, size_t secondSize)
  {
    Outcome outcome;
    Recorder recorder(outcome);
    MultipartStreamReader reader("fz");
    reader.SetHandler(recorder);
    try
    {
      bool first = true;
      for (size_t offset = 0; offset < body.size();)
      {
        const size_t size = std::min(first ? firstSize : secondSize, body.size() - offset);
        reader.AddChunk(body.data() + offset, size);
        offset += size;
        first = !first;
      }
      reader.CloseStream();
    }
    catch (const Morvane::MorvaneException& e)
    {
      Require(e.GetErrorCode() == Morvane::ErrorCode_NetworkProtocol ||
                e.GetErrorCode() == Morvane::ErrorCode_ParameterOutOfRange,
              "the reader threw another code");
      outcome.code = e.GetErrorCode();
    }
    return outcome;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  if (size < 2)
  {
    return 0;
  }
  const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Outcome whole = Read(body, body.size() + 1, body.size() + 1);
  const Outcome chunked = Read(body, 1 + data[0] % 32, 1 + data[1] % 64);
  Require(whole == chunked, "the parts depend on how the body was cut");
  return 0;
}
