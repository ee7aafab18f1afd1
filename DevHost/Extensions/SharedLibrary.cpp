#include "Extensions/SharedLibrary.h"

#include "MorvaneException.h"

#include <dlfcn.h>

namespace Morvane
{
  namespace DevHost
  {
    SharedLibrary::SharedLibrary(const std::string& path) : path_(path)
    {
      // RTLD_LOCAL keeps each extension's symbols to itself: two extensions built on the same
      // framework must not resolve into each other.
      handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ == nullptr)
      {
        const char* error = dlerror();
        throw MorvaneException(
          ErrorCode_SharedLibrary,
          "Cannot load the library " + path + ": " + (error ? error : "unknown error"), false);
      }
    }

    SharedLibrary::~SharedLibrary()
    {
      dlclose(handle_);
    }

    void* SharedLibrary::LookupFunction(const char* name) const
    {
      dlerror();
      return dlsym(handle_, name);
    }
  }
}
