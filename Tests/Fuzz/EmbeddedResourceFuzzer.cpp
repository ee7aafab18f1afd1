// The asset route hands the path of the request to the embedded-resource lookup: any path must
// give the file of that exact name or the documented error, never another file or a crash.

#include "FuzzSupport.h"

#include "EmbeddedResources.h"
#include "MorvaneException.h"

#include <list>
#include <set>

using LumoraFuzzing::Require;
namespace Resources = Morvane::EmbeddedResources;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  LumoraFuzzing::SilenceLog();
  static const std::set<std::string> known = [] {
    std::list<std::string> keys;
    Resources::ListResources(keys, Resources::WEB_APPLICATION_ASSETS);
    return std::set<std::string>(keys.begin(), keys.end());
  }();

  if (size == 0)
  {
    return 0;
  }
  // The first byte picks the directory (out of range too); the rest is the path.
  const auto directory = static_cast<Resources::DirectoryResourceId>(data[0] % 4);
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string content = "untouched";
  try
  {
    Resources::GetDirectoryResource(content, directory, path.c_str());
    Require(directory == Resources::WEB_APPLICATION_ASSETS,
            "a file from a directory that does not exist");
    Require(known.count(path.c_str()) == 1, "a file under a name that is not listed");
    Require(content.size() == Resources::GetDirectoryResourceSize(directory, path.c_str()),
            "sizes differ");
  }
  catch (const Morvane::MorvaneException& e)
  {
    Require(content == "untouched", "a failed lookup changed its output");
    if (directory == Resources::WEB_APPLICATION_ASSETS)
    {
      Require(e.GetErrorCode() == Morvane::ErrorCode_InexistentItem,
              "a missing file gave another code");
      Require(known.count(path.c_str()) == 0, "a listed file was not found");
    }
  }
  return 0;
}
