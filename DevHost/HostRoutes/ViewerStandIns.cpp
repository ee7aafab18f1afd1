#include "HostRoutes/HostRoutes.h"

#include "Configuration/Configuration.h"
#include "HostRoutes/HtmlText.h"
#include "HostRoutes/ViewerAddresses.h"

#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Credentials that links carry in their address are named, never shown.
      const char* const kCredentialArguments[] = {"token", "auth-token", "authorization"};

      // Compares the whole name, so "token" matches and "tokens" does not. RenderPage still lists
      // a matching argument, with its value replaced.
      bool IsCredential(const std::string& argument)
      {
        for (const char* name : kCredentialArguments)
        {
          if (argument == name)
          {
            return true;
          }
        }
        return false;
      }

      // What a real viewer does next: it loads what it was given from the host, relative to its
      // page. The page does the same for each resource with an address (same origin only), marks
      // it with the answer's status, and lists the studies of the answer: an OHIF study document,
      // or a DICOMweb search (NumberOfStudyRelatedSeries and ...Instances when it gives them).
      const char* const kLoadingScript = R"(
for (const item of document.querySelectorAll('#opened [data-address]')) {
  const target = new URL(item.dataset.address, window.location.href)
  if (target.origin !== window.location.origin) {
    item.dataset.status = 'refused'
    continue
  }
  fetch(target)
    .then(async (answer) => {
      const list = (uid, series, instances) => {
        const entry = document.createElement('li')
        entry.textContent = String(uid)
        entry.dataset.series = String(series)
        entry.dataset.instances = String(instances)
        document.getElementById('loaded').append(entry)
      }
      if (answer.ok && (answer.headers.get('content-type') || '').includes('json')) {
        const body = await answer.json()
        if (Array.isArray(body)) {
          // a DICOMweb search: the DICOM JSON model, tags as "ggggeeee"
          const value = (study, tag) => study[tag]?.Value?.[0]
          for (const study of body) {
            list(value(study, '0020000D'), value(study, '00201206'), value(study, '00201208'))
          }
        }
        for (const study of Array.isArray(body.studies) ? body.studies : []) {
          const series = Array.isArray(study.series) ? study.series : []
          list(study.StudyInstanceUID, series.length, series.reduce((count, one) => count + (one.instances?.length ?? 0), 0))
        }
      }
      item.dataset.status = String(answer.status)
    })
    .catch(() => {
      item.dataset.status = 'failed'
    })
}
)";

      std::string RenderPage(const ViewerStandIn& viewer, const RestRequest& request)
      {
        // What follows the viewer's root: with a root "/viewer", "/viewer/a/b" gives "/a/b" and
        // "/viewer" gives "". This relies on the path starting with the root, as the route's
        // pattern asks; substr throws for a path shorter than the root.
        const std::string page = request.path.substr(std::string(viewer.root).size());
        std::vector<OpenedResource> opened;
        ReadViewerAddress(opened, viewer, page, request.getArguments);

        std::ostringstream html;
        html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<title>" << EscapeHtml(viewer.id) << " stand-in</title>\n</head>\n<body>\n"
             << "<h1 id=\"viewer\">" << EscapeHtml(viewer.id) << "</h1>\n"
             << "<p id=\"page\">" << EscapeHtml(request.path) << "</p>\n"
             << "<h2>Asked to open</h2>\n<ul id=\"opened\">\n";
        for (const OpenedResource& resource : opened)
        {
          html << "<li data-level=\"" << EscapeHtml(resource.level) << "\" data-by=\""
               << EscapeHtml(resource.by) << "\"";
          // The attribute is left out rather than written empty: the script picks items by its
          // presence, and an empty address would resolve to this page's own URL and be fetched.
          if (!resource.address.empty())
          {
            html << " data-address=\"" << EscapeHtml(resource.address) << "\"";
          }
          html << ">" << EscapeHtml(resource.value) << "</li>\n";
        }
        // Left empty here; the script appends one entry per study it finds in the answers.
        html << "</ul>\n<h2>Loaded</h2>\n<ul id=\"loaded\"></ul>\n"
             << "<h2>Address</h2>\n<ul id=\"arguments\">\n";
        for (const auto& argument : request.getArguments)
        {
          html << "<li data-argument=\"" << EscapeHtml(argument.first) << "\">"
               << (IsCredential(argument.first) ? std::string("(given)")
                                                : EscapeHtml(argument.second))
               << "</li>\n";
        }
        // Written unescaped, because browsers do not decode entities inside a script element. It
        // runs as soon as it is parsed, so it has to come after the lists it looks up.
        html << "</ul>\n<script>" << kLoadingScript << "</script>\n</body>\n</html>\n";
        return html.str();
      }
    }

    void RegisterViewerStandIns(RestRouter& router, const Configuration& configuration)
    {
      for (const PretendExtension& extension : configuration.extensions)
      {
        const ViewerStandIn* viewer = FindViewerStandIn(extension.id);
        if (viewer != nullptr)
        {
          // The handler runs long after this loop, so it captures its own copy and does not depend
          // on how long the found entry lives.
          const ViewerStandIn copy = *viewer;
          // The optional group accepts the bare root as well as anything below it after a slash,
          // so "/viewer" and "/viewer/a" fit, while "/viewer2" as a whole does not.
          router.RegisterGet(std::string(viewer->root) + "(/.*)?",
                             [copy](RestAnswer& answer, const RestRequest& request) {
                               answer.SetBody(RenderPage(copy, request),
                                              "text/html; charset=utf-8");
                             });
        }
      }
    }
  }
}
