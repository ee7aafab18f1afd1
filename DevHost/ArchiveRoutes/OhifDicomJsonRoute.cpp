/*
 * Answers a study as one JSON document that the OHIF viewer can load as a data source. The route
 * collects the study's archived files, and BuildStudyDocument parses each one, groups the
 * instances by series, sorts both levels and fills the records. Values come from the index's tags
 * first, and a few missing ones from an instance's own metadata. File addresses are built from the
 * request's Host header, so the same study can give different documents to different callers.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Dicom/NaturalizedTags.h"
#include "Dicom/ParsedDicomFile.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The members of the layout's study and series records, taken from the index's main tags
      // (study members from the patient's and the study's).
      const char* const kStudyMembers[] = {"StudyInstanceUID", "StudyDate",  "StudyTime",
                                           "PatientName",      "PatientID",  "AccessionNumber",
                                           "PatientAge",       "PatientSex", "StudyDescription"};
      const char* const kSeriesMembers[] = {"SeriesInstanceUID", "SeriesDescription", "SeriesDate",
                                            "SeriesTime", "Modality"};

      // Members read from the first instance when the index does not keep them.
      const char* const kStudyMembersFromInstance[] = {"PatientAge", "PatientSex"};
      const char* const kSeriesMembersFromInstance[] = {"SeriesNumber", "SliceThickness"};

      // An absent tag and an empty one both come out as "", which SetText then leaves out of the
      // record.
      std::string Tag(const DicomTagValues& tags, const char* name)
      {
        auto found = tags.find(name);
        return found == tags.end() ? "" : found->second;
      }

      // A missing member reads as null on a const value, so it counts as 0, as does a number
      // stored as text. Such entries sort before those with positive numbers.
      long long NumberOrZero(const Json::Value& metadata, const char* name)
      {
        const Json::Value& value = metadata[name];
        return value.isNumeric() ? value.asLargestInt() : 0;
      }

      // Where the viewer fetches the files from: an absolute address on the host the request was
      // sent to (the viewer resolves a relative one from its own page, not from this document).
      // Without a usable Host header, the address starts at the host's root.
      std::string FileAddressBase(const RestRequest& request)
      {
        static const boost::regex kHost(
          "[A-Za-z0-9.-]+(:[0-9]{1,5})?|\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?",
          boost::regex::ECMAScript);
        std::string host;
        // regex_match must cover the whole header, so a name with an optional port or a bracketed
        // IPv6 address passes, while a value with a slash, space or quote gives the empty base.
        if (request.LookupHeader(host, "Host") && boost::regex_match(host, kHost))
        {
          return "http://" + host;
        }
        return "";
      }

      struct Instance
      {
        std::string id;
        Json::Value metadata;
      };

      struct Series
      {
        // Points into the `files` vector given to BuildStudyDocument, so that vector must stay
        // unchanged while the series are in use.
        const ArchivedFile* first;
        std::vector<Instance> instances;
      };

      // Leaving empty values out matters beyond tidiness: CopyMissing fills only members that are
      // absent.
      void SetText(Json::Value& target, const char* name, const std::string& value)
      {
        if (!value.empty())
        {
          target[name] = value;
        }
      }

      void CopyMissing(Json::Value& target, const Json::Value& metadata, const char* const* names,
                       size_t count)
      {
        for (size_t i = 0; i < count; i++)
        {
          if (!target.isMember(names[i]) && metadata.isMember(names[i]))
          {
            target[names[i]] = metadata[names[i]];
          }
        }
      }

      // {"studies": [{study members, "NumInstances", "Modalities", "series": [{series members,
      // "instances": [{"metadata", "url": "dicomweb:<address of the file>"}]}]}]}: the layout of
      // the viewer's "dicom-json" data source. Series in the order of their SeriesNumber, their
      // instances in the order of InstanceNumber.
      Json::Value BuildStudyDocument(const std::vector<ArchivedFile>& files,
                                     const std::string& addressBase)
      {
        // The map finds a series by its UID but iterates in UID order, so `order` keeps the order
        // in which the series first appeared.
        std::map<std::string, Series> seriesByUid;
        std::vector<std::string> order;
        for (const ArchivedFile& file : files)
        {
          const std::string uid = Tag(file.seriesTags, "SeriesInstanceUID");
          auto found = seriesByUid.find(uid);
          if (found == seriesByUid.end())
          {
            found = seriesByUid.emplace(uid, Series{&file, {}}).first;
            order.push_back(uid);
          }
          ParsedDicomFile parsed = ParsedDicomFile::FromFileKeepingLargeValuesOnDisk(file.path);
          // Must precede the conversion to JSON, whose text is expected to be UTF-8.
          parsed.ConvertToUtf8();
          Instance instance{file.instanceId, Json::Value()};
          ConvertToNaturalizedTags(instance.metadata, parsed.GetDataset());
          found->second.instances.push_back(instance);
        }

        Json::Value study(Json::objectValue);
        // front() needs at least one file; the route answers an empty list without calling this
        // function.
        const ArchivedFile& first = files.front();
        for (const char* name : kStudyMembers)
        {
          // The study's own tag wins, and the patient's tag is used when that one is missing or
          // empty.
          const std::string value = Tag(first.studyTags, name);
          SetText(study, name, value.empty() ? Tag(first.patientTags, name) : value);
        }

        std::vector<Series*> sorted;
        for (const std::string& uid : order)
        {
          // Each UID in `order` is already in the map, so [] inserts nothing, and pointers to map
          // elements stay valid.
          sorted.push_back(&seriesByUid[uid]);
        }
        // Every series holds at least one instance, so front() is valid. The instances are not
        // sorted yet, so the number comes from the first file met. Series with equal numbers keep
        // the order of first appearance.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Series* a, const Series* b) {
          return NumberOrZero(a->instances.front().metadata, "SeriesNumber") <
                 NumberOrZero(b->instances.front().metadata, "SeriesNumber");
        });

        Json::Value seriesList(Json::arrayValue);
        std::set<std::string> modalities;
        std::string modalityList;
        for (Series* series : sorted)
        {
          // Must come before the CopyMissing calls, which read front(): after the sort that is the
          // instance with the lowest InstanceNumber.
          std::stable_sort(series->instances.begin(), series->instances.end(),
                           [](const Instance& a, const Instance& b) {
                             return NumberOrZero(a.metadata, "InstanceNumber") <
                                    NumberOrZero(b.metadata, "InstanceNumber");
                           });
          Json::Value record(Json::objectValue);
          for (const char* name : kSeriesMembers)
          {
            SetText(record, name, Tag(series->first->seriesTags, name));
          }
          CopyMissing(record, series->instances.front().metadata, kSeriesMembersFromInstance,
                      sizeof(kSeriesMembersFromInstance) / sizeof(kSeriesMembersFromInstance[0]));
          // Runs for each series, but a member once set is not replaced. If the first series lacks
          // PatientAge and the second has it, the second supplies it.
          CopyMissing(study, series->instances.front().metadata, kStudyMembersFromInstance,
                      sizeof(kStudyMembersFromInstance) / sizeof(kStudyMembersFromInstance[0]));
          Json::Value instances(Json::arrayValue);
          for (const Instance& instance : series->instances)
          {
            Json::Value entry(Json::objectValue);
            entry["metadata"] = instance.metadata;
            // With an empty base, the instance "abc" gets "dicomweb:/instances/abc/file".
            entry["url"] = "dicomweb:" + addressBase + "/instances/" + instance.id + "/file";
            instances.append(entry);
          }
          record["instances"] = instances;
          seriesList.append(record);

          const std::string modality = Tag(series->first->seriesTags, "Modality");
          // insert() reports true only for a new value, so series of CT, MR and CT give "CT\MR",
          // in the sorted order of the series.
          if (!modality.empty() && modalities.insert(modality).second)
          {
            modalityList += (modalityList.empty() ? "" : "\\") + modality;
          }
        }
        // Counts the files of the whole study, across its series.
        study["NumInstances"] = Json::UInt64(files.size());
        study["Modalities"] = modalityList;
        study["series"] = seriesList;

        Json::Value document(Json::objectValue);
        // "studies" starts as null, and append() turns it into an array with this one study.
        document["studies"].append(study);
        return document;
      }
    }

    void RegisterOhifDicomJsonRoute(RestRouter& router, Archive& archive)
    {
      router.RegisterGet("/studies/([^/]+)/ohif-dicom-json",
                         [&archive](RestAnswer& answer, const RestRequest& request) {
                           std::vector<ArchivedFile> files;
                           archive.GetArchivedFiles(files, ResourceLevel_Study, request.groups[0]);
                           // An unknown study has thrown; a known one has instances.
                           answer.SetJson(files.empty()
                                            ? Json::Value(Json::objectValue)
                                            : BuildStudyDocument(files, FileAddressBase(request)));
                         });
    }
  }
}
