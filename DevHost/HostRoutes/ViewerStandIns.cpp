#include "HostRoutes/HostRoutes.h"

#include "Configuration/Configuration.h"

#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The web viewers the interface links to, by the extension that would serve them, and the
      // folder of the host where their pages live.
      struct ViewerStandIn
      {
        const char* id;
        const char* root;
      };

      const ViewerStandIn kViewers[] = {
        { "ohif", "ohif" },
        { "meddream", "meddream" },
        { "ravelo-viewer", "ravelo-app" },
        { "tiber-viewer", "tiber-viewer" },
        { "volview", "volview" },
        { "slidescope", "slidescope" },
      };

      std::string EscapeHtml(const std::string& text)
      {
        std::string result;
        for (char c : text)
        {
          switch (c)
          {
            case '&':  result += "&amp;"; break;
            case '<':  result += "&lt;"; break;
            case '>':  result += "&gt;"; break;
            case '"':  result += "&quot;"; break;
            case '\'': result += "&#39;"; break;
            default:   result += c;
          }
        }
        return result;
      }

      // What the viewer was asked to open: the page and each argument of its address, escaped.
      std::string RenderPage(const std::string& id, const RestRequest& request)
      {
        std::ostringstream page;
        page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<title>" << EscapeHtml(id) << " stand-in</title>\n</head>\n<body>\n"
             << "<h1 id=\"viewer\">" << EscapeHtml(id) << "</h1>\n"
             << "<p id=\"page\">" << EscapeHtml(request.path) << "</p>\n<ul id=\"arguments\">\n";
        for (const auto& argument : request.getArguments)
        {
          page << "<li data-argument=\"" << EscapeHtml(argument.first) << "\">" << EscapeHtml(argument.second)
               << "</li>\n";
        }
        page << "</ul>\n</body>\n</html>\n";
        return page.str();
      }
    }

    void RegisterViewerStandIns(RestRouter& router, const Configuration& configuration)
    {
      for (const PretendExtension& extension : configuration.extensions)
      {
        for (const ViewerStandIn& viewer : kViewers)
        {
          if (extension.id == viewer.id)
          {
            const std::string id = viewer.id;
            router.RegisterGet(std::string("/") + viewer.root + "(/.*)?", [id](RestAnswer& answer,
                                                                              const RestRequest& request)
            {
              answer.SetBody(RenderPage(id, request), "text/html; charset=utf-8");
            });
          }
        }
      }
    }
  }
}
