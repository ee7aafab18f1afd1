/*
 * Translates the address of a viewer's page into the resources it asks to open. Constant tables
 * say which arguments and path prefixes belong to which viewer and how their values are written,
 * and ReadViewerAddress walks them, passing matching values to helpers that append to the target.
 * Supporting another argument of a known form therefore takes a new table row, not new code.
 */
#include "HostRoutes/ViewerAddresses.h"

#include <boost/regex.hpp>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The roots are those of the interface's links: the legacy viewer's pages are under
      // "ravelo-app", not under its extension's name.
      const std::vector<ViewerStandIn> kViewerStandIns = {
        {"ohif", "/ohif"},
        {"meddream", "/meddream"},
        {"ravelo-viewer", "/ravelo-app"},
        {"tiber-viewer", "/tiber-viewer"},
        {"volview", "/volview"},
        {"slidescope", "/slidescope"},
      };

      enum ValueForm
      {
        ValueForm_List,             // "a,b,c": one resource each
        ValueForm_HostAddress,      // one address of the host: "../studies/ID/ohif-dicom-json"
        ValueForm_HostAddressList,  // "[address,address]"
      };

      // OHIF reading DICOMweb looks each study up on the host's DICOMweb server.
      const char* const kQidoStudy = "/dicom-web/studies?StudyInstanceUID=";

      // A row of the list form needs a non-null level and by, because AddList builds strings from
      // them. The address forms leave them null, since ReadHostAddress derives both from the
      // address itself.
      struct ArgumentReading
      {
        const char* viewer;
        const char* argument;
        ValueForm form;
        const char* level;  // of a list's items
        const char* by;
        const char* loadedFrom;  // the address an item is loaded from, followed by the item
      };

      // A viewer may have several rows, and the viewer name must equal an id of kViewerStandIns
      // for a row to take effect.
      const ArgumentReading kArgumentReadings[] = {
        {"tiber-viewer", "study", ValueForm_List, "study", "StudyInstanceUID", nullptr},
        {"tiber-viewer", "series", ValueForm_List, "series", "SeriesInstanceUID", nullptr},
        {"ravelo-viewer", "study", ValueForm_List, "study", "ID", nullptr},
        {"ravelo-viewer", "series", ValueForm_List, "series", "ID", nullptr},
        {"volview", "urls", ValueForm_HostAddressList, nullptr, nullptr, nullptr},
        {"slidescope", "series", ValueForm_List, "series", "ID", nullptr},
        {"ohif", "StudyInstanceUIDs", ValueForm_List, "study", "StudyInstanceUID", kQidoStudy},
        {"ohif", "url", ValueForm_HostAddress, nullptr, nullptr, nullptr},
        {"meddream", "study", ValueForm_List, "study", "StudyInstanceUID", nullptr},
      };

      // The older OHIF takes its studies in the path: {root}/Viewer/{uid},{uid}.
      struct PathReading
      {
        const char* viewer;
        const char* prefix;
        const char* level;
        const char* by;
        const char* loadedFrom;
      };

      const PathReading kPathReadings[] = {
        {"ohif", "/Viewer/", "study", "StudyInstanceUID", kQidoStudy},
      };

      struct LevelFolder
      {
        const char* folder;
        const char* level;
      };

      const LevelFolder kLevelFolders[] = {
        {"patients", "patient"},
        {"studies", "study"},
        {"series", "series"},
        {"instances", "instance"},
      };

      // Empty items are dropped: "a,,b," gives "a" and "b", and an empty text gives no items.
      std::vector<std::string> SplitList(const std::string& text)
      {
        std::vector<std::string> items;
        size_t start = 0;
        while (start <= text.size())
        {
          size_t end = text.find(',', start);
          if (end == std::string::npos)
          {
            // The last item has no comma after it, so it ends with the text; start then becomes
            // size + 1, which ends the loop.
            end = text.size();
          }
          if (end > start)
          {
            items.push_back(text.substr(start, end - start));
          }
          start = end + 1;
        }
        return items;
      }

      // An address below the host's root, climbing out of the viewer's folder first
      // ("../studies/ID/archive"), names the resource of its first two segments.
      OpenedResource ReadHostAddress(const std::string& address)
      {
        // Built once, on the first call. The whole address has to match:
        // "../../series/ab12/file?x=1" gives the folder "series" and the identifier "ab12", while
        // an address starting with a scheme and host name does not match.
        static const boost::regex kResourceAddress(
          "(?:\\.\\./)*/?(patients|studies|series|instances)/([^/?#]+)(?:[/?#].*)?",
          boost::regex::ECMAScript);
        OpenedResource resource;
        resource.address = address;
        boost::smatch match;
        if (boost::regex_match(address, match, kResourceAddress))
        {
          // The folders here and the alternatives in the expression must stay in step; a folder
          // known to the expression alone would leave the level empty.
          for (const LevelFolder& folder : kLevelFolders)
          {
            if (match[1] == folder.folder)
            {
              resource.level = folder.level;
            }
          }
          resource.by = "ID";
          resource.value = match[2];
        }
        else
        {
          // The level stays empty here, which tells callers that the address names no resource of
          // the host.
          resource.by = "address";
          resource.value = address;
        }
        return resource;
      }

      void AddList(std::vector<OpenedResource>& target, const std::string& text, const char* level,
                   const char* by, const char* loadedFrom)
      {
        for (const std::string& item : SplitList(text))
        {
          // With the DICOMweb prefix, item "1.2.3" gets the address
          // "/dicom-web/studies?StudyInstanceUID=1.2.3"; without a prefix the address is empty.
          target.push_back(
            OpenedResource{level, by, item, loadedFrom == nullptr ? "" : loadedFrom + item});
        }
      }

      void AddArgument(std::vector<OpenedResource>& target, const ArgumentReading& reading,
                       const std::string& value)
      {
        switch (reading.form)
        {
          case ValueForm_List:
            AddList(target, value, reading.level, reading.by, reading.loadedFrom);
            break;
          case ValueForm_HostAddress:
            target.push_back(ReadHostAddress(value));
            break;
          case ValueForm_HostAddressList:
          {
            std::string list = value;
            // The size test comes first because front() and back() need a non-empty string. "[]"
            // leaves an empty text and so no resources, and a value without both brackets is split
            // as it stands.
            if (list.size() >= 2 && list.front() == '[' && list.back() == ']')
            {
              list = list.substr(1, list.size() - 2);
            }
            for (const std::string& address : SplitList(list))
            {
              target.push_back(ReadHostAddress(address));
            }
            break;
          }
        }
      }
    }

    const std::vector<ViewerStandIn>& GetViewerStandIns()
    {
      return kViewerStandIns;
    }

    // The comparison is exact and case-sensitive. The pointer leads into a constant table, so it
    // stays valid while the program runs and the caller must not delete it.
    const ViewerStandIn* FindViewerStandIn(const std::string& id)
    {
      for (const ViewerStandIn& viewer : kViewerStandIns)
      {
        if (id == viewer.id)
        {
          return &viewer;
        }
      }
      return nullptr;
    }

    void ReadViewerAddress(std::vector<OpenedResource>& target, const ViewerStandIn& viewer,
                           const std::string& page, const RestPairs& arguments)
    {
      // The helpers append, so results of an earlier call have to go first. Resources from the
      // path then precede those from the arguments, and duplicates between the two are kept.
      target.clear();
      const std::string id = viewer.id;
      for (const PathReading& reading : kPathReadings)
      {
        const std::string prefix = reading.prefix;
        // A page shorter than the prefix simply compares unequal. "/Viewer/1.2,3.4" leaves
        // "1.2,3.4" and gives two studies, while "/viewer" does not match because case counts.
        if (id == reading.viewer && page.compare(0, prefix.size(), prefix) == 0)
        {
          AddList(target, page.substr(prefix.size()), reading.level, reading.by,
                  reading.loadedFrom);
        }
      }
      // The outer loop runs over the arguments, so resources follow the order of the address, not
      // of the table, and a repeated argument adds its items again.
      for (const auto& argument : arguments)
      {
        for (const ArgumentReading& reading : kArgumentReadings)
        {
          if (id == reading.viewer && argument.first == reading.argument)
          {
            AddArgument(target, reading, argument.second);
          }
        }
      }
    }
  }
}
