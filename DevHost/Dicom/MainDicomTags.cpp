/*
 * Decides which DICOM tags belong to the patient, study, series and instance levels, and pulls
 * their values out of a dataset. Four constant keyword tables hold that choice, and membership
 * tests, level lookup and extraction all reach them through GetMainTagNames, so they agree with
 * each other. Values are read by GetElementText just as the dataset holds them, so the conversion
 * to UTF-8 has to come before ExtractMainTags. ExtractIdentifiers is stricter than the rest: it
 * throws when one of the three UIDs is absent or empty.
 */
#include "Dicom/MainDicomTags.h"

#include "MorvaneException.h"
#include "Dicom/ParsedDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The entries here and in the tables below must be spelled as in the DCMTK dictionary:
      // ExtractMainTags resolves them with ParseTagName and silently skips a name that does not
      // resolve.
      const std::vector<std::string> kPatientTags = {"PatientName", "PatientID", "PatientBirthDate",
                                                     "PatientSex"};

      const std::vector<std::string> kStudyTags = {"StudyDate",
                                                   "StudyTime",
                                                   "StudyID",
                                                   "StudyDescription",
                                                   "AccessionNumber",
                                                   "StudyInstanceUID",
                                                   "RequestedProcedureDescription",
                                                   "InstitutionName",
                                                   "RequestingPhysician",
                                                   "ReferringPhysicianName"};

      // ImageOrientationPatient stands here and in the instance table, so both levels extract it,
      // while LookupMainTagLevel reports the series because it tries that level first.
      const std::vector<std::string> kSeriesTags = {"SeriesDate",
                                                    "SeriesTime",
                                                    "Modality",
                                                    "Manufacturer",
                                                    "StationName",
                                                    "SeriesDescription",
                                                    "BodyPartExamined",
                                                    "SequenceName",
                                                    "ProtocolName",
                                                    "SeriesNumber",
                                                    "CardiacNumberOfImages",
                                                    "ImagesInAcquisition",
                                                    "NumberOfTemporalPositions",
                                                    "NumberOfSlices",
                                                    "NumberOfTimeSlices",
                                                    "SeriesInstanceUID",
                                                    "ImageOrientationPatient",
                                                    "SeriesType",
                                                    "OperatorsName",
                                                    "PerformedProcedureStepDescription",
                                                    "AcquisitionDeviceProcessingDescription",
                                                    "ContrastBolusAgent"};

      const std::vector<std::string> kInstanceTags = {"InstanceCreationDate",
                                                      "InstanceCreationTime",
                                                      "AcquisitionNumber",
                                                      "ImageIndex",
                                                      "InstanceNumber",
                                                      "NumberOfFrames",
                                                      "TemporalPositionIdentifier",
                                                      "SOPInstanceUID",
                                                      "SOPClassUID",
                                                      "ImagePositionPatient",
                                                      "ImageOrientationPatient",
                                                      "ImageComments",
                                                      "ContentDate",
                                                      "ContentTime",
                                                      "AcquisitionDate"};

      // Drawn from all four levels. A date tag added to one of the tables above needs an entry
      // here as well, otherwise IsDateTag answers false for it.
      const char* const kDateTags[] = {"StudyDate",   "PatientBirthDate",
                                       "SeriesDate",  "AcquisitionDate",
                                       "ContentDate", "InstanceCreationDate"};

      std::string RequireUid(DcmItem& dataset, const DcmTagKey& tag, const char* name)
      {
        // GetElementText gives an empty text both for an absent tag and for one without a value,
        // so this single test covers both cases.
        std::string value = GetElementText(dataset, tag);
        if (value.empty())
        {
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 std::string("The DICOM file has no ") + name, false);
        }
        return value;
      }
    }

    const std::vector<std::string>& GetMainTagNames(ResourceLevel level)
    {
      switch (level)
      {
        case ResourceLevel_Patient:
          return kPatientTags;
        case ResourceLevel_Study:
          return kStudyTags;
        case ResourceLevel_Series:
          return kSeriesTags;
        // Serves ResourceLevel_Instance and also any value outside the four levels, so an
        // unexpected level yields the instance table, not an error.
        default:
          return kInstanceTags;
      }
    }

    // Exact, case-sensitive match on the keyword: a tag written as "0010,0010" is not found until
    // GetTagKeyword has turned it into "PatientName".
    bool IsMainTag(ResourceLevel level, const std::string& keyword)
    {
      const std::vector<std::string>& names = GetMainTagNames(level);
      return std::find(names.begin(), names.end(), keyword) != names.end();
    }

    bool LookupMainTagLevel(ResourceLevel& level, const std::string& keyword)
    {
      // Relies on the enumerators being consecutive and ordered from patient to instance. For
      // "SeriesDate" the patient and study tables fail and the series table matches on the third
      // pass. When no table matches, `level` keeps the value the caller gave it.
      for (int candidate = ResourceLevel_Patient; candidate <= ResourceLevel_Instance; candidate++)
      {
        if (IsMainTag(static_cast<ResourceLevel>(candidate), keyword))
        {
          level = static_cast<ResourceLevel>(candidate);
          return true;
        }
      }
      return false;
    }

    void ExtractMainTags(DicomTagValues& target, DcmItem& dataset, ResourceLevel level)
    {
      // Drops what an earlier call left, so that the map describes this dataset alone.
      target.clear();
      for (const std::string& name : GetMainTagNames(level))
      {
        DcmTagKey key;
        // tagExists keeps two cases apart that GetElementText would merge: an absent tag gets no
        // entry, a present but empty one gets an entry with empty text. Only the top level is
        // searched, not the items of sequences. Several values stay in one text, joined by
        // backslashes.
        if (ParseTagName(key, name) && dataset.tagExists(key))
        {
          target[name] = GetElementText(dataset, key);
        }
      }
    }

    void ExtractIdentifiers(DicomIdentifiers& target, DcmItem& dataset)
    {
      // PatientID is the one field read without a check. The fields are filled in order, so when
      // SeriesInstanceUID is missing, the exception leaves the patient and study fields already
      // overwritten.
      target.patientId = GetElementText(dataset, DCM_PatientID);
      target.studyInstanceUid = RequireUid(dataset, DCM_StudyInstanceUID, "StudyInstanceUID");
      target.seriesInstanceUid = RequireUid(dataset, DCM_SeriesInstanceUID, "SeriesInstanceUID");
      target.sopInstanceUid = RequireUid(dataset, DCM_SOPInstanceUID, "SOPInstanceUID");
    }

    bool IsDateTag(const std::string& keyword)
    {
      for (const char* name : kDateTags)
      {
        // Compares the characters, not the pointers, since `keyword` is a std::string.
        if (keyword == name)
        {
          return true;
        }
      }
      return false;
    }
  }
}
