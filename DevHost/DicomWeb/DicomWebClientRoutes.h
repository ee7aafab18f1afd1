#pragma once

#include "DicomWeb/DicomWebClientServers.h"

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Rest/RestRouter.h"

namespace Morvane
{
  namespace DevHost
  {
    // GET /dicom-web/servers: the names (?expand: name -> description, without credentials).
    // POST /dicom-web/servers/{name}/qido {"Uri", "Arguments"}: the server's matches, each a tag
    // tree ("gggg,eeee" -> {"Name", "Type", "Value"}).
    // POST /dicom-web/servers/{name}/retrieve {"Resources": [{"Study", "Series"?, "Instance"?}],
    // "Asynchronous"}: a job ({"ID", "Path"}) when "Asynchronous" is true, else the job's
    // content once done.
    // POST /dicom-web/servers/{name}/stow: the body of a store to a peer ({"Resources",
    // "Synchronous"}, a list of identifiers or one as text), answered the same way,
    // "Synchronous" true by default.
    // Every argument outlives the router's use.
    void RegisterDicomWebClientRoutes(RestRouter& router, const DicomWebClientServers& servers,
                                      Archive& archive, JobEngine& jobs);
  }
}
