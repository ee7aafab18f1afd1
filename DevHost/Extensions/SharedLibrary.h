#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // One dlopen'ed library. The library stays loaded for the life of the object; the host keeps
    // every library it loaded until it exits, so that no callback can outlive its code.
    class SharedLibrary
    {
    public:
      // Throws MorvaneException(ErrorCode_SharedLibrary) with dlerror()'s text as details.
      explicit SharedLibrary(const std::string& path);
      ~SharedLibrary();

      SharedLibrary(const SharedLibrary&) = delete;
      SharedLibrary& operator=(const SharedLibrary&) = delete;

      const std::string& GetPath() const { return path_; }

      // Null when the library exports no such symbol.
      void* LookupFunction(const char* name) const;

    private:
      std::string path_;
      void* handle_;
    };
  }
}
