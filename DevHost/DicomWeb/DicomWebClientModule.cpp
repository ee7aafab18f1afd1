/*
 * Builds the server list from the configuration, then registers the client's routes with that
 * list, the archive and the job engine.
 */
#include "DicomWeb/DicomWebClientModule.h"

#include "DicomWeb/DicomWebClientRoutes.h"

namespace Morvane
{
  namespace DevHost
  {
    DicomWebClientModule::DicomWebClientModule(const Json::Value& servers, Archive& archive,
                                               JobEngine& jobs, RestRouter& router) :
      servers_(servers),
      archive_(archive),
      jobs_(jobs)
    {
      RegisterDicomWebClientRoutes(router, servers_, archive_, jobs_);
    }
  }
}
