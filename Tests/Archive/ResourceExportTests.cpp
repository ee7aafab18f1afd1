// Exports read their files after listing them: what a deletion in between does to them.
#include "TestData.h"

#include "ArchiveRoutes/ResourceExport.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // Builds the three studies once per process, at the first call. Each test loads them into an
  // archive of its own, so a deletion in one test does not reach the next.
  const SampleSet& Samples()
  {
    static const SampleSet samples = MakeSampleSet(3);
    return samples;
  }

  // The names and first bytes of each entry of a ZIP file.
  std::vector<std::pair<std::string, std::string>> ReadZipHeads(const std::string& path)
  {
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // EXPECT rather than ASSERT, because ASSERT returns void and this function returns a list;
    // hence the separate null check below.
    EXPECT_NE(nullptr, zip) << path;
    if (zip == nullptr)
    {
      return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); i++)
    {
      // A DICOM file starts with a 128-byte preamble followed by the four letters DICM, so 132
      // bytes are enough to recognize one.
      std::string head(132, '\0');
      zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      const zip_int64_t read = entry == nullptr ? 0 : zip_fread(entry, head.data(), head.size());
      // zip_fread returns -1 on failure. The clamp turns that into an empty head instead of a huge
      // size.
      head.resize(static_cast<size_t>(std::max<zip_int64_t>(0, read)));
      if (entry != nullptr)
      {
        zip_fclose(entry);
      }
      // The name belongs to the open archive, so it is copied into the string before zip_close.
      entries.push_back({zip_get_name(zip, static_cast<zip_uint64_t>(i), 0), head});
    }
    zip_close(zip);
    return entries;
  }

  // Adds up the instances below each resource. A resource that is no longer known counts as zero,
  // so the same call works before and after the deletion.
  size_t CountInstances(Archive& archive,
                        const std::vector<std::pair<ResourceLevel, std::string>>& resources)
  {
    size_t count = 0;
    for (const auto& resource : resources)
    {
      std::vector<std::string> ids;
      try
      {
        archive.GetInstanceIds(ids, resource.first, resource.second);
      }
      catch (const MorvaneException&)
      {
        // deleted
      }
      count += ids.size();
    }
    return count;
  }

  // An existing but empty exports folder is no leftover; what counts is something inside it.
  bool HasLeftovers(const std::string& storage)
  {
    const std::filesystem::path exports = std::filesystem::path(storage) / "exports";
    return std::filesystem::exists(exports) && !std::filesystem::is_empty(exports);
  }
}

// Each case counts its instances, exports them while a callback deletes some, and expects the ZIP
// to hold as many as were counted before.
TEST(ResourceExport, AResourceDeletedWhileItsZipIsWrittenComesOutWhole)
{
  struct Case
  {
    const char* what;
    ExportKind kind;
    // The resources exported, and what is deleted once they are listed.
    std::function<std::vector<std::pair<ResourceLevel, std::string>>(Archive&)> resources;
    // Called from inside WriteResourceExport, through the callback given to it.
    std::function<void(Archive&)> deletion;
  };
  const auto study = [](Archive& archive, unsigned int k) {
    return FindStudyId(archive, SampleStudyUid(k));
  };
  // The identifier is looked up when the deletion runs, while the study is still stored. The
  // captures are copies because the returned function outlives this one.
  const auto deleteStudy = [study](unsigned int k) {
    return [study, k](Archive& archive) {
      Json::Value ignored;
      archive.Delete(ignored, ResourceLevel_Study, study(archive, k));
    };
  };
  const Case cases[] = {
    {"a study's ZIP", ExportKind_Archive,
     [study](Archive& a) {
       return std::vector<std::pair<ResourceLevel, std::string>>{
         {ResourceLevel_Study, study(a, 1)}};
     },
     deleteStudy(1)},
    {"a study's media", ExportKind_Media,
     [study](Archive& a) {
       return std::vector<std::pair<ResourceLevel, std::string>>{
         {ResourceLevel_Study, study(a, 1)}};
     },
     deleteStudy(1)},
    {"two studies, the second deleted", ExportKind_Archive,
     [study](Archive& a) {
       return std::vector<std::pair<ResourceLevel, std::string>>{
         {ResourceLevel_Study, study(a, 0)}, {ResourceLevel_Study, study(a, 1)}};
     },
     deleteStudy(1)},
    {"a patient's media while one of its series goes", ExportKind_Media,
     [study](Archive& a) {
       Json::Value record;
       // The patient is reached through its study, since the sample helpers find studies by UID
       // and nothing else.
       a.GetResource(record, ResourceLevel_Study, study(a, 1), {});
       return std::vector<std::pair<ResourceLevel, std::string>>{
         {ResourceLevel_Patient, record["ParentPatient"].asString()}};
     },
     [study](Archive& a) {
       Json::Value series, ignored;
       a.GetDescendants(series, ResourceLevel_Study, study(a, 1), ResourceLevel_Series, {});
       a.Delete(ignored, ResourceLevel_Series, series[0]["ID"].asString());
     }},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A fresh folder and archive for each case, because each one deletes from its archive.
    TemporaryDirectory directory;
    Archive archive(directory.Path("storage"));
    LoadSampleSet(archive, Samples());
    const auto resources = c.resources(archive);
    const size_t instances = CountInstances(archive, resources);
    // Guards the case itself: with fewer than two instances, an export cut short in the middle
    // could not be told from a whole one.
    ASSERT_GT(instances, 1u);

    const std::string zip = directory.Path("export.zip");
    // Shows that the callback ran; without it the case could pass with no deletion during the
    // export.
    bool deleted = false;
    WriteResourceExport(zip, archive, resources, c.kind, DicomMediaOptions(), [&]() {
      c.deletion(archive);
      deleted = true;
    });
    EXPECT_TRUE(deleted);
    EXPECT_LT(CountInstances(archive, resources), instances) << "the deletion changed nothing";

    const auto entries = ReadZipHeads(zip);
    // A media export has one entry more, the DICOMDIR, in first place. With 4 instances that makes
    // 5 entries, and the loop below checks entries 1 to 4.
    const size_t dicomdir = c.kind == ExportKind_Media ? 1 : 0;
    ASSERT_EQ(instances + dicomdir, entries.size());
    for (size_t i = dicomdir; i < entries.size(); i++)
    {
      EXPECT_EQ("DICM", entries[i].second.substr(128)) << entries[i].first;
    }
    EXPECT_FALSE(HasLeftovers(directory.Path("storage")));
  }
}

// The study still stored comes first in the list and the deleted one second, so the export must
// fail as a whole rather than write the part it could.
TEST(ResourceExport, AResourceDeletedBeforeItIsListedIsUnknownAndLeavesNothing)
{
  TemporaryDirectory directory;
  Archive archive(directory.Path("storage"));
  LoadSampleSet(archive, Samples());
  const std::string kept = FindStudyId(archive, SampleStudyUid(0));
  const std::string gone = FindStudyId(archive, SampleStudyUid(1));
  Json::Value ignored;
  archive.Delete(ignored, ResourceLevel_Study, gone);

  for (ExportKind kind : {ExportKind_Archive, ExportKind_Media})
  {
    try
    {
      WriteResourceExport(directory.Path("export.zip"), archive,
                          {{ResourceLevel_Study, kept}, {ResourceLevel_Study, gone}}, kind,
                          DicomMediaOptions());
      // Reached when nothing was thrown. It records the failure and goes on, so the checks on
      // files below still run.
      ADD_FAILURE() << "exported a deleted study";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_UnknownResource, e.GetErrorCode());
    }
    EXPECT_FALSE(std::filesystem::exists(directory.Path("export.zip")));
    EXPECT_FALSE(HasLeftovers(directory.Path("storage")));
  }
}

TEST(ResourceExport, SnapshotsLeftByAStoppedHostGoAtTheNextStart)
{
  TemporaryDirectory directory;
  const std::string leftover = directory.Path("storage") + "/exports/123/1";
  {
    // This first archive lives in a scope of its own: it must be closed before the second one
    // opens the same folder.
    Archive archive(directory.Path("storage"));
    std::filesystem::create_directories(std::filesystem::path(leftover).parent_path());
    // The unnamed stream is closed at the end of the statement, so the file is on disk before the
    // archive goes away.
    std::ofstream(leftover) << "left";
  }
  Archive archive(directory.Path("storage"));
  EXPECT_FALSE(std::filesystem::exists(leftover));
}
