/*
 * Renders an HTML page that names the host and lists its extensions, and registers it as a route.
 * The handler calls the directory on each request, so the list follows the directory's current
 * state, while the host name is fixed at registration.
 */
#include "HostRoutes/HostRoutes.h"

#include "Configuration/Configuration.h"
#include "HostRoutes/HtmlText.h"

#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::string RenderPage(const std::string& hostName,
                             const std::vector<ExtensionInfo>& extensions)
      {
        std::ostringstream page;
        page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<title>" << EscapeHtml(hostName) << "</title>\n</head>\n<body>\n"
             << "<h1>" << EscapeHtml(hostName)
             << "</h1>\n<h2>Extensions</h2>\n<ul id=\"extensions\">\n";
        for (const ExtensionInfo& extension : extensions)
        {
          page << "<li>";
          // Root URIs are relative to the host's /app/ folder, where this page lives.
          const std::string& link = extension.rootUri;
          // Without a root URI there is nothing to link to, so the identifier is written as plain
          // text.
          if (!link.empty())
          {
            page << "<a href=\"" << EscapeHtml(link) << "\">" << EscapeHtml(extension.id) << "</a>";
          }
          else
          {
            page << EscapeHtml(extension.id);
          }
          // Empty parts leave out their separator too: identifier "ohif" with version "1.0" and no
          // description reads "ohif 1.0", with no dash after it.
          if (!extension.version.empty())
          {
            page << " " << EscapeHtml(extension.version);
          }
          if (!extension.description.empty())
          {
            page << " &mdash; " << EscapeHtml(extension.description);
          }
          if (extension.hasExplorerScript)
          {
            page << " (extends this interface)";
          }
          page << "</li>\n";
        }
        page << "</ul>\n</body>\n</html>\n";
        return page.str();
      }
    }

    void RegisterExplorerPage(RestRouter& router, const Configuration& configuration,
                              const ExtensionDirectory& directory)
    {
      // Copied so that the handler, which runs later, holds no reference to the configuration.
      const std::string hostName = configuration.name;
      router.RegisterGet(
        "/app/explorer\\.html", [hostName, directory](RestAnswer& answer, const RestRequest&) {
          answer.SetBody(RenderPage(hostName, directory()), "text/html; charset=utf-8");
        });
    }
  }
}
