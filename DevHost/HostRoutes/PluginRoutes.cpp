/*
 * Answers for the list of extension identifiers, their joined interface scripts and the details of
 * one extension. Every handler keeps its own copy of the directory function and calls it per
 * request, so the answers follow the directory's current state rather than the one at
 * registration.
 */
#include "HostRoutes/HostRoutes.h"

#include "MorvaneException.h"

#include <json/value.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The built-in interface's own entry in the list; extensions skip it.
      const char* const kExplorerEntry = "explorer.js";
    }

    void RegisterPluginRoutes(RestRouter& router, const ExtensionDirectory& directory)
    {
      router.RegisterGet("/plugins", [directory](RestAnswer& answer, const RestRequest&) {
        Json::Value list(Json::arrayValue);
        for (const ExtensionInfo& extension : directory())
        {
          list.append(extension.id);
        }
        list.append(kExplorerEntry);
        answer.SetJson(list);
      });

      // The scripts extensions add to the built-in interface, one after the other.
      router.RegisterGet(
        "/plugins/explorer\\.js", [directory](RestAnswer& answer, const RestRequest&) {
          // Stays empty when no extension has a script; the answer is then an empty body, not an
          // error.
          std::string script;
          for (const ExtensionInfo& extension : directory())
          {
            if (extension.hasExplorerScript)
            {
              script += "// Extension: " + extension.id + "\n" + extension.explorerScript + "\n\n";
            }
          }
          answer.SetBody(script, "application/javascript");
        });

      // Must come after the explorer.js route: this pattern matches "explorer.js" too, and the
      // route registered earlier takes precedence.
      router.RegisterGet(
        "/plugins/([^/]+)", [directory](RestAnswer& answer, const RestRequest& request) {
          for (const ExtensionInfo& extension : directory())
          {
            if (extension.id == request.groups[0])
            {
              Json::Value info(Json::objectValue);
              info["ID"] = extension.id;
              info["Version"] = extension.version;
              info["Description"] = extension.description;
              info["RootUri"] = extension.rootUri;
              // The key is left out, not set to false, for an extension without a script.
              if (extension.hasExplorerScript)
              {
                info["ExtendsMorvaneExplorer"] = true;
              }
              answer.SetJson(info);
              return;
            }
          }
          // HostDispatcher catches this and turns it into the error answer.
          throw MorvaneException(ErrorCode_UnknownResource,
                                 "No extension is called: " + request.groups[0], false);
        });
    }
  }
}
