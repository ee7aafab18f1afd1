#pragma once

#include "Host/HostDispatcher.h"
#include "Host/HttpEntry.h"

#include "Configuration/Configuration.h"
#include "Http/HttpServer.h"
#include "Extensions/ChangeCallbacks.h"
#include "Extensions/ExtensionRoutes.h"
#include "Extensions/LoadedExtension.h"
#include "Extensions/MetricsRegistry.h"
#include "Extensions/ServiceDispatcher.h"
#include "HostRoutes/HostRoutes.h"
#include "Rest/RestRouter.h"

#include <memory>
#include <thread>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    class HostModules;

    // The whole dev host: configuration, extensions, the host's REST API and the HTTP server.
    // Created, started and stopped from the main thread.
    class Host
    {
    public:
      explicit Host(const Configuration& configuration);
      ~Host();  // stops, finalizes the extensions; the libraries stay loaded until exit

      Host(const Host&) = delete;
      Host& operator=(const Host&) = delete;

      // Registers the host's own routes, then loads every library of "Plugins" (a folder stands
      // for the libraries in it) and initializes each in order. A library that cannot be loaded
      // or that lacks an entry point is a fatal error (MorvaneException, ErrorCode_SharedLibrary);
      // an initialization answering non-zero is logged and the host carries on without that
      // extension, its routes and change callbacks withdrawn.
      void LoadExtensions();

      // Listens (throws ErrorCode_HttpPortUnavailable), then tells every extension, on the
      // change thread, that the host has started.
      void Start();

      void Stop();

      RestGateway& GetGateway() { return dispatcher_; }
      RestRouter& GetRouter() { return router_; }

      // Loaded extensions that initialized, then the pretended ones.
      std::vector<ExtensionInfo> ListExtensions() const;

    private:
      void InitializeExtension(LoadedExtension& extension);

      Configuration configuration_;
      ServiceEnvironment environment_;
      MetricsRegistry metrics_;
      ServiceDispatcher services_;
      ExtensionRoutes extensionRoutes_;
      ChangeCallbacks changeCallbacks_;
      RestRouter router_;
      HostDispatcher dispatcher_;
      HttpEntry httpEntry_;
      HttpServer httpServer_;
      std::unique_ptr<HostModules> modules_;

      // Every library ever loaded, kept until exit; `active_` those that initialized.
      std::vector<std::unique_ptr<LoadedExtension>> extensions_;
      std::vector<LoadedExtension*> active_;
      std::thread changeThread_;
      bool started_;
    };
  }
}
