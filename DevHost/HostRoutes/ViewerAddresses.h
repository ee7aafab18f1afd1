#pragma once

#include "Rest/RestRequest.h"

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A web viewer the host can stand in for: the extension that would serve it, as /plugins
    // lists it, and the folder of the host where its pages live.
    struct ViewerStandIn
    {
      const char* id;    // "ohif", "ravelo-viewer", ...
      const char* root;  // "/ohif", "/ravelo-app", ...
    };

    // Every viewer the interface links to, in a fixed order.
    const std::vector<ViewerStandIn>& GetViewerStandIns();

    // Null when `id` is none of them.
    const ViewerStandIn* FindViewerStandIn(const std::string& id);

    // One resource a viewer's address asks it to open.
    struct OpenedResource
    {
      std::string level;    // "patient", "study", "series", "instance"; "" for an address that
                            // names no resource of the host
      std::string by;       // "StudyInstanceUID", "SeriesInstanceUID", "ID" (the host's
                            // identifier) or "address"
      std::string value;    // the UID, the identifier or the address
      std::string address;  // the host address the viewer loads it from, relative to its page:
                            // the one it was given (OHIF's "url", VolView's "urls"), or the
                            // DICOMweb search of a study OHIF is given by UID
    };

    // Reads what the address of a viewer's page asks it to open, the way that viewer reads it:
    // `page` is the path below the viewer's root ("/index.html", "/viewer", "/Viewer/1.2.3"),
    // `arguments` the query arguments, decoded. Lists separated by "," give one resource each,
    // in their order; an argument the viewer does not read is ignored.
    void ReadViewerAddress(std::vector<OpenedResource>& target, const ViewerStandIn& viewer,
                           const std::string& page, const RestPairs& arguments);
  }
}
