/*
 * Loads a library with dlopen and looks up its functions by name. Both public lookups go through
 * FindSymbol: HasFunction turns a missing name into false, GetFunction into an exception.
 */
#include "SharedLibrary.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <dlfcn.h>

namespace Morvane
{
  SharedLibrary::SharedLibrary(const std::string& path) :
    path_(path),
    handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
  {
    if (handle_ == nullptr)
    {
      // Read once into a variable, because dlerror clears its message when called and a second
      // call would return null.
      const char* explanation = ::dlerror();
      if (explanation != nullptr)
      {
        LOG(ERROR) << "dlopen(" << path_ << ") failed: Error " << explanation;
      }
      else
      {
        LOG(ERROR) << "dlopen(" << path_ << ") failed";
      }
      throw MorvaneException(ErrorCode_SharedLibrary);
    }
  }

  SharedLibrary::~SharedLibrary()
  {
    if (handle_ != nullptr)
    {
      ::dlclose(handle_);
    }
  }

  void* SharedLibrary::FindSymbol(const std::string& name) const
  {
    if (handle_ == nullptr)
    {
      throw MorvaneException(ErrorCode_InternalError);
    }
    // A symbol may legitimately be null, but an exported function never is.
    return ::dlsym(handle_, name.c_str());
  }

  bool SharedLibrary::HasFunction(const std::string& name) const
  {
    return FindSymbol(name) != nullptr;
  }

  SharedLibrary::FunctionPointer SharedLibrary::GetFunction(const std::string& name) const
  {
    void* symbol = FindSymbol(name);
    if (symbol == nullptr)
    {
      throw MorvaneException(ErrorCode_SharedLibrary,
                             "Shared library does not expose function \"" + name + "\"");
    }
    // The caller must cast this to the function's real signature before calling it, and must not
    // use it once this object has closed the library.
    return reinterpret_cast<FunctionPointer>(symbol);
  }
}
