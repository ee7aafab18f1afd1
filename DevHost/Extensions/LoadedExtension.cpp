/*
 * Loads an extension library, resolves its entry points and gives it a context through which it
 * calls back into the host. The constructor does everything that can refuse a library; Initialize
 * then passes the context to the extension, and Finalize ends what a successful Initialize began.
 * A service call arrives at the static InvokeService, which finds the object through the context
 * and forwards to the dispatcher. The texts an extension sets about itself sit behind one mutex.
 */
#include "Extensions/LoadedExtension.h"

#include "Extensions/ServiceDispatcher.h"

#include "MorvaneException.h"

#include <cstdlib>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The framework logs the system's reason ("dlopen(...) failed: Error ...") and throws
      // without details; the host's own message names the library too.
      SharedLibrary OpenLibrary(const std::string& path)
      {
        try
        {
          return SharedLibrary(path);
        }
        catch (const MorvaneException& e)
        {
          // Keeps the error code of the framework and replaces only the message.
          throw MorvaneException(
            e.GetErrorCode(),
            "Cannot load the library " + path + " (the reason given by the system is logged above)",
            false);
        }
      }

      // The caller chooses the function type and nothing can check it against the library, so the
      // type must match the signature of the named entry point.
      template <typename Function>
      Function LookupEntryPoint(const SharedLibrary& library, const char* name)
      {
        if (!library.HasFunction(name))
        {
          throw MorvaneException(
            ErrorCode_SharedLibrary,
            "The library " + library.GetPath() + " is not an extension: it does not export " + name,
            false);
        }
        return reinterpret_cast<Function>(library.GetFunction(name));
      }

      // Serves both the name and the version, whose entry points share one signature. The text is
      // copied into a std::string, so the library's own buffer is not needed afterwards.
      std::string CallTextEntryPoint(const SharedLibrary& library, const char* name)
      {
        const char* text = LookupEntryPoint<MorvanePluginGetNameFunction>(library, name)();
        if (text == nullptr || text[0] == '\0')
        {
          throw MorvaneException(ErrorCode_SharedLibrary,
                                 "The entry point " + std::string(name) + " of " +
                                   library.GetPath() + " answered no text",
                                 false);
        }
        return text;
      }

      void HostFree(void* buffer)
      {
        std::free(buffer);
      }
    }

    // The library is declared first and so opened first; the lookups below need it. A throw at any
    // point here unloads nothing by hand: the members already built are destroyed by the language.
    LoadedExtension::LoadedExtension(const std::string& path, const std::string& hostVersion,
                                     ServiceDispatcher& dispatcher) :
      library_(OpenLibrary(path)),
      dispatcher_(dispatcher),
      hostVersion_(hostVersion),
      initialized_(false),
      hasExplorerScript_(false)
    {
      initialize_ =
        LookupEntryPoint<MorvanePluginInitializeFunction>(library_, "MorvanePluginInitialize");
      finalize_ =
        LookupEntryPoint<MorvanePluginFinalizeFunction>(library_, "MorvanePluginFinalize");
      name_ = CallTextEntryPoint(library_, "MorvanePluginGetName");
      version_ = CallTextEntryPoint(library_, "MorvanePluginGetVersion");

      context_.hostHandle = this;
      // Points into the member, not the parameter, so the text lives as long as the context.
      // Changing hostVersion_ later could leave this pointer dangling.
      context_.morvaneVersion = hostVersion_.c_str();
      context_.Free = HostFree;
      context_.InvokeService = InvokeService;
    }

    bool LoadedExtension::Initialize()
    {
      // The extension may already call services from inside this entry point, because the
      // constructor has completed the context.
      initialized_ = (initialize_(&context_) == 0);
      return initialized_;
    }

    void LoadedExtension::Finalize()
    {
      if (initialized_)
      {
        // Cleared before the call, so a second Finalize, even one made from within the entry
        // point, does nothing.
        initialized_ = false;
        finalize_();
      }
    }

    LoadedExtension* LoadedExtension::FromContext(const MorvanePluginContext* context)
    {
      // The host's own function pointer serves as the mark of its contexts; only after this match
      // is the handle cast to a LoadedExtension.
      if (context == nullptr || context->InvokeService != InvokeService)
      {
        return nullptr;
      }
      return static_cast<LoadedExtension*>(context->hostHandle);
    }

    MorvanePluginErrorCode LoadedExtension::InvokeService(MorvanePluginContext* context,
                                                          int32_t service, const void* params)
    {
      LoadedExtension* caller = FromContext(context);
      if (caller == nullptr)
      {
        // Returned rather than thrown, since without a caller there is no dispatcher to go
        // through.
        return ErrorCode_NullPointer;
      }
      return caller->dispatcher_.Invoke(*caller, service, params);
    }

    void LoadedExtension::SetDescription(const std::string& value)
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      description_ = value;
    }

    void LoadedExtension::SetRootUri(const std::string& value)
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      rootUri_ = value;
    }

    void LoadedExtension::SetExplorerScript(const std::string& value)
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      explorerScript_ = value;
      // A separate flag, so that a script set to an empty text still counts as set.
      hasExplorerScript_ = true;
    }

    std::string LoadedExtension::GetDescription() const
    {
      // The getters return copies made under the lock; a reference would let the caller read while
      // a setter writes.
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      return description_;
    }

    std::string LoadedExtension::GetRootUri() const
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      return rootUri_;
    }

    std::string LoadedExtension::GetExplorerScript() const
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      return explorerScript_;
    }

    bool LoadedExtension::HasExplorerScript() const
    {
      std::lock_guard<std::mutex> lock(propertiesMutex_);
      return hasExplorerScript_;
    }
  }
}
