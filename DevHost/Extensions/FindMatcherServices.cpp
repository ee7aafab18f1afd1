#include "Extensions/Services.h"

#include "Archive/TagMatcher.h"
#include "Dicom/ParsedDicomFile.h"
#include "Extensions/HostMemory.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include <memory>
#include <vector>

// C-FIND matching for extensions (7010 to 7012), with the archive's own matcher: every key of
// the query with a value constrains the tag of that name, by the rules of TagMatcher (wildcards,
// date ranges, alternatives); empty keys only ask for the tag to be returned.
struct _MorvanePluginFindMatcher_t
{
  struct Constraint
  {
    DcmTagKey tag;
    std::unique_ptr<Morvane::DevHost::TagMatcher> matcher;
  };

  std::vector<Constraint> constraints;
};

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // A query, or a candidate of a worklist, is a dataset rather than a stored instance: it
      // may come without a SOP instance, and without the file's preamble and meta header.
      ParsedDicomFile ParseUtf8(const void* data, uint32_t size)
      {
        HostMemory::CheckNotNull(data);
        DcmInputBufferStream stream;
        stream.setBuffer(data, static_cast<offile_off_t>(size));
        stream.setEos();

        std::unique_ptr<DcmFileFormat> file(new DcmFileFormat);
        file->transferInit();
        const OFCondition status = file->read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
        file->transferEnd();
        if (status.bad())
        {
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 std::string("Cannot parse the dataset: ") + status.text(), false);
        }

        ParsedDicomFile result(std::move(file));
        result.ConvertToUtf8();
        return result;
      }

      bool IsQueryKey(const DcmTagKey& tag)
      {
        // These say how to search, not what to find.
        return tag != DCM_SpecificCharacterSet && tag != DCM_QueryRetrieveLevel &&
               tag.getGroup() != 0x0002;
      }
    }

    namespace Services
    {
      void CreateFindMatcher(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCreateFindMatcher*>(params);
        HostMemory::CheckNotNull(record.target);
        ParsedDicomFile query = ParseUtf8(record.query, record.size);

        std::unique_ptr<MorvanePluginFindMatcher> matcher(new MorvanePluginFindMatcher);
        DcmDataset& dataset = query.GetDataset();
        for (unsigned long i = 0; i < dataset.card(); i++)
        {
          DcmElement* element = dataset.getElement(i);
          const DcmTagKey tag = element->getTag();
          if (!IsQueryKey(tag) || element->ident() == EVR_SQ)
          {
            continue;  // sequence matching is not offered: their items only ask for tags
          }
          const std::string value = GetElementText(dataset, tag);
          std::unique_ptr<TagMatcher> constraint(new TagMatcher(GetTagKeyword(tag), value));
          if (!constraint->IsUniversal())
          {
            matcher->constraints.push_back({tag, std::move(constraint)});
          }
        }
        *record.target = matcher.release();
      }

      void FreeFindMatcher(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        delete static_cast<const MorvanePluginFreeFindMatcher*>(params)->matcher;
      }

      void FindMatcherIsMatch(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginFindMatcherIsMatch*>(params);
        HostMemory::CheckNotNull(record.matcher);
        HostMemory::CheckNotNull(record.isMatch);
        ParsedDicomFile candidate = ParseUtf8(record.dicom, record.size);

        bool match = true;
        for (const auto& constraint : record.matcher->constraints)
        {
          if (!constraint.matcher->Matches(candidate.GetText(constraint.tag)))
          {
            match = false;
            break;
          }
        }
        *record.isMatch = match ? 1 : 0;
      }
    }
  }
}
