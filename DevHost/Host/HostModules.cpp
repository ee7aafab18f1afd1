#include "Host/HostModules.h"

#include "AccessControl/AccessControlModule.h"
#include "Archive/ArchiveModule.h"
#include "DicomServices/DicomServicesModule.h"
#include "DicomWeb/DicomWebClientModule.h"
#include "DicomWeb/DicomWebServer.h"
#include "NodeRoutes/NodeModule.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      class BuiltModules : public HostModules
      {
      public:
        std::unique_ptr<NodeModule> nodes;
        std::unique_ptr<ArchiveModule> archive;
        std::unique_ptr<AccessControlModule> accessControl;
        bool dicomWebServer = false;

        RestGateway* GetHttpGate() override
        {
          return accessControl ? &accessControl->GetGate() : nullptr;
        }

        void ListStandIns(std::vector<ExtensionInfo>& target) const override
        {
          if (accessControl)
          {
            AddStandIn(target, AccessControlModule::kExtensionId,
                       "The dev host's access-control stand-in: users, roles, labels and tokens");
          }
          if (dicomWebServer)
          {
            AddStandIn(target, DicomWebServer::kExtensionId, DicomWebServer::kDescription);
          }
        }

        static void AddStandIn(std::vector<ExtensionInfo>& target, const char* id,
                               const char* description)
        {
          for (const ExtensionInfo& listed : target)
          {
            if (listed.id == id)
            {
              return;
            }
          }
          ExtensionInfo info;
          info.id = id;
          info.version = "mainline";
          info.description = description;
          target.push_back(info);
        }

        JobEngine& GetJobs() override { return archive->GetJobs(); }

        std::unique_ptr<DicomServicesModule>
          dicom;  // destroyed before the nodes and the archive, which it uses
        std::unique_ptr<DicomWebClientModule>
          dicomWebClient;  // destroyed first: it uses the archive
      };
    }

    std::unique_ptr<HostModules> HostModules::Create(const Configuration& configuration,
                                                     RestRouter& router, RestGateway& dispatch)
    {
      std::unique_ptr<BuiltModules> modules(new BuiltModules);

      // First: a mistake among the nodes stops the host before the archive opens its store.
      modules->nodes = CreateNodeModule(configuration, router);

      // The archive's routes answer before the host's fallbacks (such as the zero statistics).
      modules->archive = CreateArchiveModule(configuration, router);

      // With an "Authorization" section: the /auth/ routes, and the gate in front of them all.
      modules->accessControl =
        CreateAccessControlModule(configuration, router, dispatch, modules->archive->GetArchive());

      // The DICOM network needs both; its listener starts last (a busy DICOM port stops the host).
      // The transfer accelerator answers when the configuration pretends its extension.
      bool accelerator = false;
      for (const PretendExtension& extension : configuration.extensions)
      {
        accelerator = accelerator || extension.id == "peer-accelerator";
      }
      modules->dicom.reset(
        new DicomServicesModule(*modules->nodes, *modules->archive, router, accelerator));

      // With DicomWeb.Enable: the DICOMweb server over the archive, as the "dicom-web" extension.
      if (DicomWebServer::IsEnabled(configuration))
      {
        DicomWebServer::RegisterRoutes(
          router, modules->archive->GetArchive(),
          configuration.httpBindAddress + ":" + std::to_string(configuration.httpPort));
        modules->dicomWebServer = true;
        // The same extension is the client of the servers of DicomWeb.Servers.
        modules->dicomWebClient.reset(new DicomWebClientModule(
          configuration.dicomWeb["Servers"], modules->archive->GetArchive(),
          modules->archive->GetJobs(), router));
      }

      return std::unique_ptr<HostModules>(modules.release());
    }
  }
}
