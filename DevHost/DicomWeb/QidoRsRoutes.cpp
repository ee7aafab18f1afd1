/*
 * Connects the QIDO-RS search addresses to the query code. One table holds the address forms, and
 * a single handler serves them: it takes level and UIDs from the route, lets ParseQidoRsQuery add
 * the arguments, and sends what AnswerQidoRs writes.
 */
#include "DicomWeb/DicomWebServer.h"

#include "DicomWeb/QidoRsQuery.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const char* const kDicomJson = "application/dicom+json";

      struct SearchRoute
      {
        const char* path;
        ResourceLevel level;
        int studyGroup;  // capture group of the StudyInstanceUID, or -1
        int seriesGroup;
      };

      // Every form of QIDO-RS search: the level, and the UIDs of the path that scope it.
      const SearchRoute kSearchRoutes[] = {
        {"/dicom-web/studies", ResourceLevel_Study, -1, -1},
        {"/dicom-web/series", ResourceLevel_Series, -1, -1},
        {"/dicom-web/instances", ResourceLevel_Instance, -1, -1},
        {"/dicom-web/studies/([^/]+)/series", ResourceLevel_Series, 0, -1},
        {"/dicom-web/studies/([^/]+)/instances", ResourceLevel_Instance, 0, -1},
        {"/dicom-web/studies/([^/]+)/series/([^/]+)/instances", ResourceLevel_Instance, 0, 1},
      };

      // An empty result means that the path sets no such scope. Groups count from 0, so the series
      // of the longest route is group 1.
      std::string PathUid(const RestRequest& request, int group)
      {
        if (group < 0)
        {
          return "";
        }
        const std::string& uid = request.groups.at(static_cast<size_t>(group));
        if (!IsDicomUid(uid))
        {
          throw MorvaneException(ErrorCode_BadRequest, "Not a DICOM UID: \"" + uid + "\"", false);
        }
        return uid;
      }
    }

    void RegisterQidoRsRoutes(RestRouter& router, Archive& archive, const std::string& fallbackHost)
    {
      for (const SearchRoute& route : kSearchRoutes)
      {
        // The handler runs after this function has returned, so route and fallbackHost are copied
        // into it. The archive is held by reference and must outlive the router's use of the
        // handler.
        router.RegisterGet(route.path, [&archive, fallbackHost, route](RestAnswer& answer,
                                                                       const RestRequest& request) {
          QidoRsQuery query;
          query.level = route.level;
          query.studyInstanceUid = PathUid(request, route.studyGroup);
          query.seriesInstanceUid = PathUid(request, route.seriesGroup);
          ParseQidoRsQuery(query, request.getArguments);
          std::string body;
          AnswerQidoRs(body, archive, query, GetDicomWebRoot(request, fallbackHost));
          answer.SetBody(body, kDicomJson);
        });
      }
    }
  }
}
