// Request URIs against a routing tree with fixed levels, wildcards and tails: the lookup must
// never fail, and every match it reports must be one that the route's own pattern accepts.

#include "FuzzSupport.h"

#include "MorvaneException.h"
#include "RestApiHierarchy.h"
#include "Toolbox.h"

using LumoraFuzzing::Require;

namespace
{
  // Several patterns overlap, so that one URI can have more than one candidate:
  // /patients/1/studies fits both the fixed "studies" level and the tail after {id}, and /a/b fits
  // both /a/b and /a/{x}.
  const char* const kPatterns[] = {"/",
                                   "/patients",
                                   "/patients/{id}",
                                   "/patients/{id}/studies",
                                   "/patients/{id}/*",
                                   "/studies/{id}/{level}",
                                   "/tools/*",
                                   "/a/b",
                                   "/a/{x}",
                                   "/a/{x}/b/{y}",
                                   "/{any}/c"};

  class CheckingVisitor : public Morvane::RestApiHierarchy::IVisitor
  {
  public:
    bool Visit(const Morvane::RestApiHierarchy::Resource& resource,
               const std::vector<std::string>& uri, bool hasTrailing,
               const std::map<std::string, std::string>& arguments,
               const std::vector<std::string>& trailing) override
    {
      // The visitor is not told which route it reached. Calling the GET handler reveals it,
      // because each handler registered below writes its own pattern into the call; that pattern
      // is then matched afresh against the same URI and the two results are compared.
      Morvane::RestApiGetCall call;
      Require(resource.Handle(call), "a resource without its GET handler was reached");
      const Morvane::RestApiPath pattern(call.uriArguments["pattern"]);
      std::map<std::string, std::string> expectedArguments;
      std::vector<std::string> expectedTrailing;
      Require(pattern.Match(expectedArguments, expectedTrailing, uri),
              "the route's pattern refuses the URI");
      Require(hasTrailing == pattern.IsUniversalTrailing(), "the tail flag is wrong");
      Require(expectedArguments == arguments, "the arguments differ from the pattern's");
      Require(expectedTrailing == trailing, "the trailing differs from the pattern's");
      // Answering false lets the lookup go on to further candidates, so the checks run on each
      // match and not just on the first.
      return false;
    }
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  // Built at the first input and kept for the later ones, as the routes do not change. The handler
  // captures the name by value because the local string is gone after each turn of the loop.
  static Morvane::RestApiHierarchy* tree = [] {
    Morvane::RestApiHierarchy* result = new Morvane::RestApiHierarchy;
    for (const char* pattern : kPatterns)
    {
      const std::string name = pattern;
      result->Register(
        name, std::function<void(Morvane::RestApiGetCall&)>(
                [name](Morvane::RestApiGetCall& call) { call.uriArguments["pattern"] = name; }));
    }
    return result;
  }();

  const std::string uri(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> components;
  try
  {
    Morvane::Toolbox::SplitUriComponents(components, uri);
  }
  catch (const Morvane::MorvaneException&)
  {
    // Only the splitting may throw. The lookups below are outside this try, so an exception from
    // them ends the run as a finding.
    return 0;  // not a URI the server would route
  }

  CheckingVisitor visitor;
  Require(!tree->LookupResource(components, visitor), "a visitor answering false ended the lookup");
  std::set<Morvane::HttpMethod> methods;
  tree->GetAcceptedMethods(methods, components);
  Json::Value directory;
  tree->GetDirectory(directory, components);
  return 0;
}
