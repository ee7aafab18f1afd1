// Header values from clients: an Accept header chooses at most one handler or is refused as a
// bad request, and the multipart content type and part header parsers answer within their
// contracts. The input holds the three values, separated by NUL bytes.

#include "FuzzSupport.h"

#include "HttpContentNegociation.h"
#include "MorvaneException.h"
#include "MultipartStreamReader.h"
#include "Toolbox.h"

using LumoraFuzzing::Require;
using Morvane::HttpContentNegociation;
using Morvane::MultipartStreamReader;

namespace
{
  // Counts its matches and ignores what was matched. Each registered type gets its own instance,
  // and the sum of the three counts tells how many handlers ran.
  class Counter : public HttpContentNegociation::IHandler
  {
  public:
    int calls_ = 0;

    void ProcessMatch(const std::string&, const std::string&,
                      const HttpContentNegociation::Dictionary&) override
    {
      calls_++;
    }
  };

  // Normalizes a copy and compares it with the text, so it holds just when stripping and lowering
  // change nothing. The empty text passes too, which is why the callers test for emptiness
  // separately.
  bool IsLowerStripped(const std::string& text)
  {
    std::string expected = Morvane::Toolbox::StripSpaces(text);
    Morvane::Toolbox::ToLowerCase(expected);
    return expected == text;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  std::vector<std::string> parts = LumoraFuzzing::SplitAtNul(data, size);
  // Makes parts[0] to parts[2] exist for any input: one without a NUL gives its text and two empty
  // ones, and pieces after the third are dropped.
  parts.resize(3);

  Counter html, json, png;
  HttpContentNegociation negotiation;
  negotiation.Register("text/html", html);
  negotiation.Register("application/json", json);
  negotiation.Register("image/png", png);
  try
  {
    const bool chosen = negotiation.Apply(parts[0]);
    Require(html.calls_ + json.calls_ + png.calls_ == (chosen ? 1 : 0),
            "not exactly one handler called for a choice");
  }
  catch (const Morvane::MorvaneException& e)
  {
    Require(e.GetErrorCode() == Morvane::ErrorCode_BadRequest, "Apply threw another code");
    // A refusal has to come before the choice, since a handler that already ran cannot be undone
    // by the exception.
    Require(html.calls_ + json.calls_ + png.calls_ == 0, "a handler called before a refusal");
  }

  std::string contentType, subType, boundary;
  if (MultipartStreamReader::ParseMultipartContentType(contentType, subType, boundary, parts[1]))
  {
    // The outputs count only after a true return; a refused text may leave anything in them.
    Require(!contentType.empty() && IsLowerStripped(contentType), "a bad content type");
    Require(!boundary.empty(), "an empty boundary accepted");
  }

  std::string main;
  std::map<std::string, std::string> arguments;
  if (MultipartStreamReader::ParseHeaderArguments(main, arguments, parts[2]))
  {
    Require(!main.empty() && IsLowerStripped(main), "a bad main value");
    for (const auto& argument : arguments)
    {
      Require(!argument.first.empty() && IsLowerStripped(argument.first), "a bad argument name");
    }
  }
  return 0;
}
