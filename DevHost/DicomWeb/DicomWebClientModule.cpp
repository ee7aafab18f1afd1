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

    std::unique_ptr<DicomWebClientModule> CreateDicomWebClientModule(
      const Configuration& configuration, Archive& archive, JobEngine& jobs, RestRouter& router)
    {
      const Json::Value& section = configuration.document["DicomWeb"];
      if (!section.isObject() || !section["Enable"].isBool() || !section["Enable"].asBool())
      {
        return nullptr;
      }
      return std::unique_ptr<DicomWebClientModule>(
        new DicomWebClientModule(section["Servers"], archive, jobs, router));
    }
  }
}
