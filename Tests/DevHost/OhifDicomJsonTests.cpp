// GET /studies/{id}/ohif-dicom-json against a host holding sample studies: every instance of the
// study and nothing else, each with its metadata and an address that gives the stored file.
#include "DevHostProcess.h"
#include "HostFixture.h"

#include "SampleData/SyntheticStudies.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <set>

using namespace Morvane;
using namespace Morvane::DevHost;
using namespace Morvane::DevHostTests;

namespace
{
  // What the host has to give back for one instance: the exact bytes posted to it, and the two
  // UIDs that tell which study and series it belongs to.
  struct SampleFile
  {
    std::string bytes;
    std::string studyUid;
    std::string seriesUid;
  };

  // Study 3 of the sample data holds a CT, an MR and an encapsulated PDF: images with pixel
  // spacing and positions, and a document whose content is bulk data.
  const unsigned int kStudies = 4;
  // Counts from zero, so it names the fourth study generated, and kStudies must stay above it;
  // otherwise studyUids has no such element.
  const unsigned int kStudyOfThreeSeries = 3;
}

TEST(OhifDicomJson, ListsEveryInstanceOfTheStudyWithMetadataAndTheAddressOfItsFile)
{
  std::vector<std::string> studyUids;
  std::map<std::string, SampleFile> bySop;  // SOPInstanceUID -> file
  SampleDataOptions options;
  options.studies = kStudies;
  options.slicesPerSeries = 3;
  options.imageSize = 16;
  GenerateSampleData(
    options,
    [&](const ParsedDicomFile& file) {
      SampleFile sample;
      file.SaveToMemory(sample.bytes);
      sample.studyUid = file.GetText(DCM_StudyInstanceUID);
      sample.seriesUid = file.GetText(DCM_SeriesInstanceUID);
      // Files of one study are expected one after another, so comparing with the last UID is
      // enough to list each study once, in order of generation. Files that came mixed would add a
      // UID twice and fail the count below.
      if (studyUids.empty() || studyUids.back() != sample.studyUid)
      {
        studyUids.push_back(sample.studyUid);
      }
      bySop[file.GetText(DCM_SOPInstanceUID)] = sample;
    },
    [](const SampleStudyLabels&) {});
  ASSERT_EQ(kStudies, studyUids.size());
  const std::string studyUid = studyUids[kStudyOfThreeSeries];

  DevHostProcess host{Json::Value(Json::objectValue)};
  ASSERT_TRUE(host.WaitUntilReady()) << host.GetStandardError();
  httplib::Client client("127.0.0.1", host.GetPort());
  // All four studies are posted, not just the one asked for, so that an instance from a
  // neighbouring study would show in the listing.
  for (const auto& entry : bySop)
  {
    auto stored = client.Post("/instances", entry.second.bytes, "application/dicom");
    ASSERT_TRUE(stored && stored->status == 200);
  }
  // The paths below take the host's own identifier, not the DICOM UID, so the UID is looked up
  // first and the first match gives the ID.
  auto lookup = client.Post("/tools/lookup", studyUid, "text/plain");
  ASSERT_TRUE(lookup);
  const std::string studyId = ParseJson(lookup->body)[0]["ID"].asString();

  auto answer = client.Get("/studies/" + studyId + "/ohif-dicom-json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(200, answer->status) << answer->body;
  // The first 16 characters are exactly "application/json", so a charset parameter after them does
  // not matter.
  EXPECT_EQ("application/json", answer->get_header_value("Content-Type").substr(0, 16));
  const Json::Value document = ParseJson(answer->body);
  ASSERT_EQ(1u, document["studies"].size()) << answer->body.substr(0, 2000);
  const Json::Value& study = document["studies"][0];
  EXPECT_EQ(studyUid, study["StudyInstanceUID"].asString());
  EXPECT_FALSE(study["PatientID"].asString().empty());

  std::set<std::string> expectedSops;
  std::set<std::string> expectedSeries;
  for (const auto& entry : bySop)
  {
    if (entry.second.studyUid == studyUid)
    {
      expectedSops.insert(entry.first);
      expectedSeries.insert(entry.second.seriesUid);
    }
  }
  ASSERT_EQ(3u, expectedSeries.size());

  const std::string addressStart =
    "dicomweb:http://127.0.0.1:" + std::to_string(host.GetPort()) + "/instances/";
  std::set<std::string> listedSops;
  std::set<std::string> listedSeries;
  bool sawImageGeometry = false;
  for (const Json::Value& series : study["series"])
  {
    const std::string seriesUid = series["SeriesInstanceUID"].asString();
    listedSeries.insert(seriesUid);
    EXPECT_FALSE(series["Modality"].asString().empty());
    for (const Json::Value& instance : series["instances"])
    {
      const Json::Value& metadata = instance["metadata"];
      const std::string sop = metadata["SOPInstanceUID"].asString();
      listedSops.insert(sop);
      // Stops at an instance that was never posted. It also protects the use of bySop[sop] further
      // down, which would otherwise insert an empty entry.
      ASSERT_EQ(1u, bySop.count(sop)) << sop;
      EXPECT_EQ(seriesUid, metadata["SeriesInstanceUID"].asString()) << sop;
      EXPECT_EQ(studyUid, metadata["StudyInstanceUID"].asString()) << sop;
      EXPECT_FALSE(metadata.isMember("PixelData")) << sop;
      EXPECT_FALSE(metadata.isMember("EncapsulatedDocument")) << sop;
      EXPECT_TRUE(metadata["InstanceNumber"].isInt()) << sop;
      // Only instances with pixel spacing get these checks; a document skips them. The flag is
      // tested after the loops so that the block cannot go unused unnoticed.
      if (metadata.isMember("PixelSpacing"))
      {
        sawImageGeometry = true;
        EXPECT_TRUE(metadata["Rows"].isUInt()) << sop;
        ASSERT_EQ(2u, metadata["PixelSpacing"].size()) << sop;
        EXPECT_DOUBLE_EQ(0.5, metadata["PixelSpacing"][1].asDouble()) << sop;
        EXPECT_EQ(3u, metadata["ImagePositionPatient"].size()) << sop;
      }

      // The address gives the very file that was stored.
      const std::string url = instance["url"].asString();
      ASSERT_EQ(0u, url.find(addressStart)) << url;
      // Cuts off scheme, host and port, since the client already holds them. With port 8042 that
      // is 26 + 4 characters, which leaves the path from "/instances/" on.
      auto file = client.Get(url.substr(std::string("dicomweb:http://127.0.0.1:").size() +
                                        std::to_string(host.GetPort()).size()));
      ASSERT_TRUE(file) << url;
      EXPECT_EQ(200, file->status) << url;
      // Compared with == inside EXPECT_TRUE so that a mismatch prints the address and not two
      // binary files.
      EXPECT_TRUE(file->body == bySop[sop].bytes) << url;
    }
  }
  EXPECT_TRUE(sawImageGeometry);
  EXPECT_EQ(expectedSops, listedSops);
  EXPECT_EQ(expectedSeries, listedSeries);
  EXPECT_EQ(expectedSops.size(), study["NumInstances"].asUInt());

  // Only studies have the document: an unknown identifier and a series are not found.
  const std::string seriesId =
    ParseJson(client.Get("/studies/" + studyId)->body)["Series"][0].asString();
  // The second identifier does exist in the host, but as a series, so knowing the identifier is
  // not enough: it must be that of a study.
  for (const std::string& id : {std::string("0000-not-a-study"), seriesId})
  {
    auto missing = client.Get("/studies/" + id + "/ohif-dicom-json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(404, missing->status) << id;
  }
  EXPECT_EQ(0, host.Stop()) << host.GetStandardError();
}
