#pragma once

#include "DicomServices/ModalityJobs.h"
#include "DicomServices/QueryRegistry.h"

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "NodeRoutes/NodeDirectory.h"
#include "NodeRoutes/NodeSettings.h"
#include "Rest/RestRouter.h"

#include <json/value.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // What the routes of the DICOM network share; every member outlives the router's use.
    struct DicomServices
    {
      Archive& archive;
      JobEngine& jobs;
      std::shared_ptr<const NodeDirectory> directory;
      NodeSettings settings;
      QueryRegistry& queries;
    };

    // POST /modalities/{name}/query, /move and /store.
    void RegisterModalityRoutes(RestRouter& router, DicomServices& services);

    // POST /peers/{name}/store (a job, or its content when "Synchronous") and GET
    // /peers/{name}/system (the peer's own answer, as a reachability check).
    void RegisterPeerRoutes(RestRouter& router, DicomServices& services);

    // POST /peer-accelerator/send: a store to a peer with gzip bodies, for the pretended
    // "peer-accelerator" extension.
    void RegisterAcceleratorRoutes(RestRouter& router, DicomServices& services);

    // GET /queries, /queries/{id}, /queries/{id}/answers (?expand, &simplify),
    // /queries/{id}/answers/{n}/content, POST /queries/{id}/retrieve and
    // /queries/{id}/answers/{n}/retrieve, DELETE /queries/{id}.
    void RegisterQueryRoutes(RestRouter& router, DicomServices& services);

    // A C-MOVE from the modality: one identifier per resource (objects of tag names to
    // values; the unique keys of the level and above are sent).
    MoveFromModality PrepareMove(DicomServices& services, const std::string& modalityName,
                                 ResourceLevel level, const Json::Value& resources,
                                 const std::string& targetAet);
  }
}
