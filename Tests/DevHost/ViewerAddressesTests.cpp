// What each viewer's address asks it to open, read the way the interface's links put it.
#include "HostRoutes/ViewerAddresses.h"

#include <gtest/gtest.h>

using namespace Morvane::DevHost;

namespace
{
  // "level by value [address]" per resource, joined with " | ".
  std::string Read(const char* viewerId, const std::string& page, const RestPairs& arguments)
  {
    // The lookup gives a null pointer for an id that belongs to no viewer. Read turns that into
    // the text "no such viewer", so the table can expect it like any other result and the pointer
    // is not followed.
    const ViewerStandIn* viewer = FindViewerStandIn(viewerId);
    if (viewer == nullptr)
    {
      return "no such viewer";
    }
    std::vector<OpenedResource> opened;
    ReadViewerAddress(opened, *viewer, page, arguments);
    std::string text;
    for (const OpenedResource& resource : opened)
    {
      // Each resource becomes one piece, and the separator goes in front of it once some text is
      // there. The space after the level is written even when the level is empty, which is why the
      // row for an address of no resource expects a string that begins with a space.
      text += (text.empty() ? "" : " | ") + resource.level + " " + resource.by + " " +
              resource.value + (resource.address.empty() ? "" : " [" + resource.address + "]");
    }
    return text;
  }
}

// Expected strings are compared whole, so they pin the order of the resources as well as their
// fields. The key depends on the viewer: "series" is read as an ID by ravelo-viewer and
// slidescope, while "study" gives a StudyInstanceUID for tiber-viewer and meddream. Arguments that
// yield no resource leave the text empty.
TEST(ViewerAddresses, EachViewerReadsTheResourcesItsLinksName)
{
  const struct
  {
    const char* name;
    const char* viewer;
    const char* page;
    RestPairs arguments;
    const char* expected;
  } cases[] = {
    {"toolkit viewer, one study",
     "tiber-viewer",
     "/index.html",
     {{"study", "1.2.3"}},
     "study StudyInstanceUID 1.2.3"},
    {"toolkit viewer, the selected studies",
     "tiber-viewer",
     "/index.html",
     {{"study", "1.2.3,4.5.6"}},
     "study StudyInstanceUID 1.2.3 | study StudyInstanceUID 4.5.6"},
    {"legacy viewer by identifier",
     "ravelo-viewer",
     "/app/index.html",
     {{"series", "abc-def"}},
     "series ID abc-def"},
    {"volview, names beside the archives",
     "volview",
     "/index.html",
     {{"names", "[archive.zip]"}, {"urls", "[../studies/s1/archive,../series/x2/archive]"}},
     "study ID s1 [../studies/s1/archive] | series ID x2 [../series/x2/archive]"},
    {"volview, an address of no resource",
     "volview",
     "/index.html",
     {{"urls", "[http://elsewhere.example/x.zip]"}},
     " address http://elsewhere.example/x.zip [http://elsewhere.example/x.zip]"},
    {"whole-slide viewer",
     "slidescope",
     "/app/viewer.html",
     {{"series", "ser-1"}},
     "series ID ser-1"},
    {"OHIF over DICOM JSON",
     "ohif",
     "/segmentation",
     {{"url", "../studies/st-9/ohif-dicom-json"}},
     "study ID st-9 [../studies/st-9/ohif-dicom-json]"},
    {"OHIF over DICOMweb, a mode and two studies",
     "ohif",
     "/viewer",
     {{"hangingprotocolId", "mprAnd3DVolumeViewport"}, {"StudyInstanceUIDs", "1.2,3.4"}},
     "study StudyInstanceUID 1.2 [/dicom-web/studies?StudyInstanceUID=1.2] | "
     "study StudyInstanceUID 3.4 [/dicom-web/studies?StudyInstanceUID=3.4]"},
    {"the older OHIF, studies in the path",
     "ohif",
     "/Viewer/1.2.3",
     {},
     "study StudyInstanceUID 1.2.3 [/dicom-web/studies?StudyInstanceUID=1.2.3]"},
    {"MedDream",
     "meddream",
     "/",
     {{"study", "7.8.9"}, {"token", "t"}},
     "study StudyInstanceUID 7.8.9"},
    {"an argument another viewer reads", "meddream", "/", {{"series", "1.2"}}, ""},
    {"an empty list", "tiber-viewer", "/index.html", {{"study", ""}}, ""},
    {"not a viewer", "dicom-web", "/", {}, "no such viewer"},
  };
  for (const auto& c : cases)
  {
    // The row's name is printed because a failure points at this same line whichever row caused
    // it.
    EXPECT_EQ(c.expected, Read(c.viewer, c.page, c.arguments)) << c.name;
  }
}
