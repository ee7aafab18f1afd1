/*
 * Turns a JSON request into a checked set of tag edits, then applies that set to parsed files one
 * at a time. ParseModification does all the validation, so ApplyModification takes its input as
 * already consistent. Files that belong together must share one DicomModification, which carries
 * the single pseudonym, and one UidRemapper, which remembers the UIDs already issued. The edits
 * run in a fixed order (anonymization, removals, replacements, new UIDs, character set), and a
 * later step overrides an earlier one.
 */
#include "Dicom/DicomModification.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <random>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The three identifiers that fix an instance's place in the hierarchy. ParseModification
      // refuses to remove them even with "Force", and lets them be replaced or kept only with it.
      const DcmTagKey kUidTags[] = {DCM_StudyInstanceUID, DCM_SeriesInstanceUID,
                                    DCM_SOPInstanceUID};

      // Identifying attributes the basic anonymization blanks (kept present, empty) or removes.
      const DcmTagKey kBlankedWhenAnonymizing[] = {DCM_PatientBirthDate, DCM_PatientSex,
                                                   DCM_ReferringPhysicianName, DCM_AccessionNumber,
                                                   DCM_StudyID};

      // PatientName and PatientID stand in neither list: ApplyModification overwrites the name
      // with a fixed text, and the ID is replaced through the pseudonym that ParseModification
      // puts in the replace map.
      const DcmTagKey kRemovedWhenAnonymizing[] = {DCM_InstitutionName,
                                                   DCM_InstitutionAddress,
                                                   DCM_InstitutionalDepartmentName,
                                                   DCM_PerformingPhysicianName,
                                                   DCM_PhysiciansOfRecord,
                                                   DCM_RequestingPhysician,
                                                   DCM_OperatorsName,
                                                   DCM_RETIRED_OtherPatientIDs,
                                                   DCM_OtherPatientIDsSequence,
                                                   DCM_OtherPatientNames,
                                                   DCM_PatientAddress,
                                                   DCM_PatientTelephoneNumbers,
                                                   DCM_PatientBirthTime,
                                                   DCM_PatientComments,
                                                   DCM_StationName,
                                                   DCM_DeviceSerialNumber,
                                                   DCM_PatientMotherBirthName,
                                                   DCM_MilitaryRank,
                                                   DCM_EthnicGroup,
                                                   DCM_Occupation,
                                                   DCM_AdditionalPatientHistory,
                                                   DCM_RETIRED_MedicalRecordLocator,
                                                   DCM_ReferencedPatientSequence,
                                                   DCM_ReferencedStudySequence,
                                                   DCM_FrameOfReferenceUID,
                                                   DCM_RequestAttributesSequence};

      bool IsUidTag(const DcmTagKey& tag)
      {
        for (const DcmTagKey& uid : kUidTags)
        {
          if (tag == uid)
          {
            return true;
          }
        }
        return false;
      }

      DcmTagKey ParseTagOrThrow(const std::string& name)
      {
        DcmTagKey key;
        if (!ParseTagName(key, name))
        {
          throw MorvaneException(ErrorCode_BadRequest, "Unknown DICOM tag: \"" + name + "\"",
                                 false);
        }
        return key;
      }

      // An absent member leaves the target as it was. A tag listed twice, or under two spellings
      // that parse to the same key, ends up once in the set.
      void ReadTagList(std::set<DcmTagKey>& target, const Json::Value& body, const char* member)
      {
        if (!body.isMember(member))
        {
          return;
        }
        const Json::Value& list = body[member];
        if (!list.isArray())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 std::string("\"") + member + "\" must be a list of tag names",
                                 false);
        }
        for (const Json::Value& name : list)
        {
          if (!name.isString())
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   std::string("\"") + member + "\" must be a list of tag names",
                                   false);
          }
          target.insert(ParseTagOrThrow(name.asString()));
        }
      }

      // Strict about the type: a number such as 1 or the text "true" is refused rather than
      // converted, so a mistyped "Force" fails the request instead of being taken as consent.
      bool ReadBool(const Json::Value& body, const char* member, bool defaultValue)
      {
        if (!body.isMember(member))
        {
          return defaultValue;
        }
        if (!body[member].isBool())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 std::string("\"") + member + "\" must be true or false", false);
        }
        return body[member].asBool();
      }

      // Building a DcmTag from a bare key looks its VR up in the DCMTK data dictionary. A tag the
      // dictionary does not know has no SQ representation there and so counts as no sequence.
      bool IsSequenceTag(const DcmTagKey& key)
      {
        DcmTag tag(key);
        return tag.getEVR() == EVR_SQ;
      }

      void RemovePrivateTags(DcmItem& dataset, const std::set<DcmTagKey>& keep)
      {
        // Runs from the last element to the first, because removing one shifts the index of those
        // after it; a forward loop would skip the neighbour of each removed element.
        for (unsigned long i = dataset.card(); i > 0; i--)
        {
          DcmObject* element = dataset.getElement(i - 1);
          const DcmTagKey key = element->getTag().getXTag();
          // Private groups have odd numbers: 0x0009 & 1 is 1, so the element goes, while 0x0010 &
          // 1 is 0 and it stays. The keep test matches the exact tag, so a private creator element
          // survives only when it is listed itself.
          if ((key.getGroup() & 1) != 0 && keep.count(key) == 0)
          {
            // remove() only detaches the element and hands its ownership to the caller, hence the
            // delete.
            delete dataset.remove(element);
          }
        }
      }

    }

    void ParseModification(DicomModification& target, const Json::Value& body, ResourceLevel level,
                           bool anonymize)
    {
      if (!body.isObject())
      {
        throw MorvaneException(ErrorCode_BadRequest, "The body must be a JSON object", false);
      }

      // Starts from defaults, so nothing of an earlier request stays in a reused target. When a
      // check below throws, the target is left partly filled and must not be applied.
      target = DicomModification();
      target.level = level;
      target.anonymize = anonymize;

      if (body.isMember("Replace"))
      {
        const Json::Value& replace = body["Replace"];
        if (!replace.isObject())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"Replace\" must be an object of tag names to texts", false);
        }
        for (const std::string& name : replace.getMemberNames())
        {
          if (!replace[name].isString())
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   "Only text values can replace a tag (\"" + name + "\")", false);
          }
          const DcmTagKey key = ParseTagOrThrow(name);
          // Checked here because ApplyModification writes each replacement as plain text, which a
          // sequence element cannot hold.
          if (IsSequenceTag(key))
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   "A sequence cannot be replaced by a text (\"" + name + "\")",
                                   false);
          }
          target.replace[key] = replace[name].asString();
        }
      }

      // "Keep" shields a tag from anonymization and UID regeneration only. ApplyModification does
      // not consult it for explicit removals or replacements, so those win over it.
      ReadTagList(target.remove, body, "Remove");
      ReadTagList(target.keep, body, "Keep");
      target.keepPrivateTags = ReadBool(body, "KeepPrivateTags", false);

      // One pseudonym per request, so that every instance of the resource gets the same one.
      if (anonymize && target.replace.count(DCM_PatientID) == 0 &&
          target.keep.count(DCM_PatientID) == 0)
      {
        std::random_device random;
        char pseudonym[40];
        // Two 32-bit random numbers in hexadecimal give 8 + 1 + 8 = 17 characters plus the
        // terminator, well within the 40 bytes.
        snprintf(pseudonym, sizeof(pseudonym), "%08x-%08x", random(), random());
        target.replace[DCM_PatientID] = pseudonym;
      }

      // Not stored in the target: it only decides whether the UID checks below pass, and
      // ApplyModification never sees it.
      const bool force = ReadBool(body, "Force", false);

      for (const DcmTagKey& tag : target.remove)
      {
        if (IsUidTag(tag) || tag == DCM_SOPClassUID)
        {
          throw MorvaneException(
            ErrorCode_BadRequest,
            "Cannot remove " + GetTagKeyword(tag) + ": it places the instance in the archive",
            false);
        }
        // Without this check the conflict would be settled silently by the order in
        // ApplyModification, where replacements run after removals.
        if (target.replace.count(tag) != 0)
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "Cannot both replace and remove " + GetTagKeyword(tag), false);
        }
      }

      // Runs over the three UIDs rather than the request's tags. With "Force" an empty replacement
      // is still refused, since the instance would lose its identifier; keeping a UID needs
      // "Force" too, as the result then shares that UID with the source.
      for (const DcmTagKey& tag : kUidTags)
      {
        if (target.replace.count(tag) != 0)
        {
          if (!force)
          {
            throw MorvaneException(ErrorCode_BadRequest,
                                   "Replacing " + GetTagKeyword(tag) +
                                     " changes the hierarchy and requires \"Force\": true",
                                   false);
          }
          if (target.replace[tag].empty())
          {
            throw MorvaneException(ErrorCode_BadRequest, GetTagKeyword(tag) + " cannot be empty",
                                   false);
          }
        }
        if (target.keep.count(tag) != 0 && !force)
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "Keeping " + GetTagKeyword(tag) + " requires \"Force\": true",
                                 false);
        }
      }
    }

    std::string UidRemapper::Map(const DcmTagKey& tag, const std::string& oldUid)
    {
      // The tag is part of the key, so the same text used as both a study and a series UID gets
      // two separate new UIDs, each from the root of its own level.
      const auto key = std::make_pair(tag, oldUid);
      auto found = uids_.find(key);
      if (found != uids_.end())
      {
        return found->second;
      }
      ResourceLevel level = (tag == DCM_StudyInstanceUID    ? ResourceLevel_Study
                             : tag == DCM_SeriesInstanceUID ? ResourceLevel_Series
                                                            : ResourceLevel_Instance);
      std::string uid = GenerateDicomUid(level);
      uids_[key] = uid;
      return uid;
    }

    void ApplyModification(ParsedDicomFile& file, const DicomModification& modification,
                           UidRemapper& uids)
    {
      // Has to come before any edit: the values written below are UTF-8, and mixing them with text
      // in the file's former character set would leave no single set that describes the dataset.
      file.ConvertToUtf8();
      DcmDataset& dataset = file.GetDataset();

      if (modification.anonymize)
      {
        if (!modification.keepPrivateTags)
        {
          RemovePrivateTags(dataset, modification.keep);
        }
        for (const DcmTagKey& tag : kRemovedWhenAnonymizing)
        {
          if (modification.keep.count(tag) == 0)
          {
            dataset.findAndDeleteElement(tag, OFTrue);
          }
        }
        for (const DcmTagKey& tag : kBlankedWhenAnonymizing)
        {
          // The tagExists test limits blanking to attributes the file already has, so anonymizing
          // adds no empty ones.
          if (modification.keep.count(tag) == 0 && dataset.tagExists(tag))
          {
            PutElementText(dataset, tag, "");
          }
        }
        if (modification.keep.count(DCM_PatientName) == 0)
        {
          PutElementText(dataset, DCM_PatientName, "Anonymized");
        }
        PutElementText(dataset, DCM_PatientIdentityRemoved, "YES");
        PutElementText(dataset, DCM_DeidentificationMethod,
                       "Basic confidentiality profile of the dev host");
      }

      // Follows the anonymization, so a tag that was merely blanked above disappears when the
      // request also removes it.
      for (const DcmTagKey& tag : modification.remove)
      {
        dataset.findAndDeleteElement(tag, OFTrue);
      }

      // Follows the fixed texts above, so a requested PatientName wins over "Anonymized". The
      // pseudonym for PatientID is written here as well.
      for (const auto& replacement : modification.replace)
      {
        PutElementText(dataset, replacement.first, replacement.second);
      }

      // Anonymizing starts at the study whatever level was requested, which renews all three UIDs.
      // Otherwise the requested level decides: for a series, the study UID stays and the series
      // and instance UIDs change.
      const ResourceLevel firstRegenerated =
        modification.anonymize ? ResourceLevel_Study : modification.level;
      const struct
      {
        DcmTagKey tag;
        ResourceLevel level;
      } uidLevels[] = {
        {DCM_StudyInstanceUID, ResourceLevel_Study},
        {DCM_SeriesInstanceUID, ResourceLevel_Series},
        {DCM_SOPInstanceUID, ResourceLevel_Instance},
      };
      for (const auto& uid : uidLevels)
      {
        // A replaced UID is skipped because the loop above has just written it; mapping it here
        // would overwrite the requested value with a generated one.
        if (uid.level >= firstRegenerated && modification.keep.count(uid.tag) == 0 &&
            modification.replace.count(uid.tag) == 0)
        {
          PutElementText(dataset, uid.tag, uids.Map(uid.tag, GetElementText(dataset, uid.tag)));
        }
      }

      // Written last so that a request that removed or replaced this tag cannot leave a
      // declaration that disagrees with the UTF-8 text.
      PutElementText(dataset, DCM_SpecificCharacterSet, "ISO_IR 192");
    }

    std::string GenerateDicomUid(ResourceLevel level)
    {
      const char* root = SITE_INSTANCE_UID_ROOT;
      switch (level)
      {
        // A patient has no DICOM UID of its own, so that level shares the study root; instances
        // keep the root set before the switch.
        case ResourceLevel_Patient:
        case ResourceLevel_Study:
          root = SITE_STUDY_UID_ROOT;
          break;
        case ResourceLevel_Series:
          root = SITE_SERIES_UID_ROOT;
          break;
        default:
          break;
      }
      char buffer[100];
      // DCMTK writes at most 64 characters and a terminator, so 100 bytes are enough.
      dcmGenerateUniqueIdentifier(buffer, root);
      return buffer;
    }
  }
}
