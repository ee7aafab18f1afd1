/*
 * Connects the DICOM services to the host: it registers their REST routes and, when the settings
 * enable it, starts a listener with handlers for C-ECHO, C-STORE, C-FIND and C-MOVE. Routes and
 * handlers work on the one archive held in services_, whose reference to queries_ relies on
 * queries_ being declared first. The listener is the last member, so it is destroyed before the
 * state declared above it.
 */
#include "DicomServices/DicomServicesModule.h"

#include "DicomServices/ArchiveCommandHandlers.h"

#include "Network/EchoCommandHandler.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    DicomServicesModule::DicomServicesModule(const NodeModule& nodes, ArchiveModule& archive,
                                             RestRouter& router, bool accelerator) :
      services_{archive.GetArchive(), archive.GetJobs(), nodes.GetDirectory(), nodes.GetSettings(),
                queries_}
    {
      RegisterModalityRoutes(router, services_);
      RegisterQueryRoutes(router, services_);
      RegisterPeerRoutes(router, services_);
      // The accelerator's route exists only when asked for, so otherwise the router does not know
      // its path.
      if (accelerator)
      {
        RegisterAcceleratorRoutes(router, services_);
      }

      const NodeSettings& settings = services_.settings;
      if (settings.listenerEnabled)
      {
        DicomListenerSettings listener;
        listener.bindAddress = settings.bindAddress;
        listener.port = settings.port;
        listener.aet = settings.aet;

        // C-MOVE destinations are the modalities of the configuration, found by their title.
        std::shared_ptr<const NodeDirectory> directory = services_.directory;
        // Holds its own share of the directory, so the handler can call it from association
        // threads without reaching into this module. The directory is searched at each call, and
        // the first modality with an equal title wins.
        const ModalityByAet destinations = [directory](RemoteModality& target,
                                                       const std::string& aet) {
          const Json::Value names = directory->ListModalities(false);
          for (const Json::Value& name : names)
          {
            const RemoteModality& modality = directory->GetModalityAddress(name.asString());
            if (modality.aet == aet)
            {
              target = modality;
              return true;
            }
          }
          return false;
        };

        std::vector<std::unique_ptr<DicomCommandHandler>> handlers;
        handlers.emplace_back(new EchoCommandHandler);
        handlers.emplace_back(new StoreCommandHandler(services_.archive));
        handlers.emplace_back(new FindCommandHandler(services_.archive, settings.aet));
        handlers.emplace_back(new MoveCommandHandler(services_.archive, settings.aet,
                                                     settings.scuTimeoutSeconds, destinations));
        // Created last, once every handler is ready, because requests can arrive as soon as it
        // listens.
        listener_.reset(new DicomListener(listener, std::move(handlers)));
      }
    }
  }
}
