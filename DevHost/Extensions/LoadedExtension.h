#pragma once

#include "MorvaneCPlugin.h"
#include "SharedLibrary.h"

#include <memory>
#include <mutex>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    class ServiceDispatcher;

    // One extension library with its four entry points and the context the host handed it.
    // The context's host handle points back to this object, which is how a service call knows
    // its caller. Name, version and path never change; the properties (service 7) are guarded
    // and may be read from any thread.
    class LoadedExtension
    {
    public:
      // Loads the library (the framework's SharedLibrary: every symbol resolved at once, none
      // offered to the libraries loaded later) and checks its four entry points. Throws
      // MorvaneException (ErrorCode_SharedLibrary) naming the library and the missing entry
      // point; when the library cannot be loaded at all, the system's reason is the ERROR line
      // logged just before. The library stays loaded for the life of the object; the host keeps
      // every extension until it exits, so that no callback can outlive its code.
      LoadedExtension(const std::string& path, const std::string& hostVersion,
                      ServiceDispatcher& dispatcher);

      LoadedExtension(const LoadedExtension&) = delete;
      LoadedExtension& operator=(const LoadedExtension&) = delete;

      // Calls the initialization entry point; true when it answered 0.
      bool Initialize();

      // Calls the finalization entry point once (only after a successful Initialize).
      void Finalize();

      const std::string& GetPath() const { return library_.GetPath(); }
      const std::string& GetName() const { return name_; }
      const std::string& GetVersion() const { return version_; }
      MorvanePluginContext& GetContext() { return context_; }

      void SetDescription(const std::string& value);
      void SetRootUri(const std::string& value);
      void SetExplorerScript(const std::string& value);

      std::string GetDescription() const;
      std::string GetRootUri() const;
      std::string GetExplorerScript() const;
      bool HasExplorerScript() const;

      // The extension whose context this is; null for a context the host did not make.
      static LoadedExtension* FromContext(const MorvanePluginContext* context);

    private:
      static MorvanePluginErrorCode InvokeService(MorvanePluginContext* context, int32_t service,
                                                  const void* params);

      SharedLibrary library_;
      ServiceDispatcher& dispatcher_;
      std::string hostVersion_;
      MorvanePluginContext context_;
      MorvanePluginInitializeFunction initialize_;
      MorvanePluginFinalizeFunction finalize_;
      std::string name_;
      std::string version_;
      bool initialized_;

      mutable std::mutex propertiesMutex_;
      std::string description_;
      std::string rootUri_;
      std::string explorerScript_;
      bool hasExplorerScript_;
    };
  }
}
