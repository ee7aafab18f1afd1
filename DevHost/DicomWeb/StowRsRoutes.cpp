/*
 * Stores the DICOM instances of a multipart STOW-RS request and reports on each. Store reads the
 * parts in turn, writes each to a temporary file and hands it to StorePart, whose outcome
 * AppendOutcome adds to a single response dataset. A part that is refused does not stop the
 * others. Errors in the request itself, such as a missing boundary, are thrown instead and give no
 * such account.
 */
#include "DicomWeb/DicomWebServer.h"

#include "Dicom/ParsedDicomFile.h"
#include "DicomWeb/DicomJsonModel.h"
#include "DicomWeb/MediaType.h"
#include "DicomWeb/MultipartReader.h"
#include "DicomWeb/QidoRsQuery.h"
#include "Rest/TemporaryFile.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <fstream>
#include <strings.h>
#include <memory>
#include <set>
#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const char* const kDicom = "application/dicom";
      const char* const kDicomJson = "application/dicom+json";

      // Failure reasons of the store response (those of the DIMSE storage service).
      const Uint16 kProcessingFailure = 0x0110;
      const Uint16 kDoesNotMatchSopClass = 0xA900;  // here: not of the study of the address
      const Uint16 kCannotUnderstand = 0xC000;

      // The UIDs stay empty when the part could not be read. The failure reason counts only while
      // stored is false.
      struct StoreOutcome
      {
        std::string sopClassUid;
        std::string sopInstanceUid;
        std::string studyInstanceUid;
        std::string seriesInstanceUid;
        bool stored = false;
        Uint16 failureReason = 0;
      };

      // Stores one part, kept in a file, through the path of uploads.
      StoreOutcome StorePart(Archive& archive, const std::string& path,
                             const std::string& requiredStudy)
      {
        StoreOutcome outcome;
        try
        {
          // The parsed file lives only inside this block, so it is released before the archive
          // takes the same path below.
          const ParsedDicomFile parsed = ParsedDicomFile::FromFileKeepingLargeValuesOnDisk(path);
          outcome.sopClassUid = parsed.GetText(DCM_SOPClassUID);
          outcome.sopInstanceUid = parsed.GetText(DCM_SOPInstanceUID);
          outcome.studyInstanceUid = parsed.GetText(DCM_StudyInstanceUID);
          outcome.seriesInstanceUid = parsed.GetText(DCM_SeriesInstanceUID);
        }
        catch (MorvaneException&)
        {
          outcome.failureReason = kCannotUnderstand;
          return outcome;
        }
        // Checked before anything is stored, so an instance of another study does not enter the
        // archive through this address.
        if (!requiredStudy.empty() && outcome.studyInstanceUid != requiredStudy)
        {
          outcome.failureReason = kDoesNotMatchSopClass;
          return outcome;
        }
        try
        {
          archive.StoreFile(path);
          outcome.stored = true;
        }
        catch (MorvaneException& e)
        {
          // A file the archive cannot read is the sender's problem and gets 0xC000; any other
          // error gets the general 0x0110.
          outcome.failureReason =
            (e.GetErrorCode() == ErrorCode_BadFileFormat) ? kCannotUnderstand : kProcessingFailure;
        }
        return outcome;
      }

      // Leaves the attribute out when there is no value, as for the UIDs of a part that could not
      // be read.
      void PutText(DcmItem& item, const DcmTagKey& tag, const std::string& value)
      {
        if (!value.empty())
        {
          item.putAndInsertString(tag, value.c_str());
        }
      }

      void AppendOutcome(DcmDataset& response, const StoreOutcome& outcome, const std::string& root)
      {
        DcmItem* item = nullptr;
        // The item number -2 makes DCMTK append a new item, so each part gets its own; the
        // sequence is created on first use.
        response.findOrCreateSequenceItem(
          outcome.stored ? DCM_ReferencedSOPSequence : DCM_FailedSOPSequence, item, -2);
        PutText(*item, DCM_ReferencedSOPClassUID, outcome.sopClassUid);
        PutText(*item, DCM_ReferencedSOPInstanceUID, outcome.sopInstanceUid);
        if (outcome.stored)
        {
          PutText(*item, DCM_RetrieveURL,
                  root + "/studies/" + outcome.studyInstanceUid + "/series/" +
                    outcome.seriesInstanceUid + "/instances/" + outcome.sopInstanceUid);
        }
        else
        {
          item->putAndInsertUint16(DCM_FailureReason, outcome.failureReason);
        }
      }

      std::string ReadBoundary(const RestRequest& request)
      {
        std::string header;
        MediaType type;
        if (!request.LookupHeader(header, "Content-Type") || !ParseMediaType(type, header) ||
            type.type != "multipart/related")
        {
          throw MorvaneException(ErrorCode_UnsupportedMediaType,
                                 "STOW-RS takes multipart/related; type=\"application/dicom\"",
                                 false);
        }
        const std::string partType = type.Get("type");
        // A missing "type" parameter is accepted, and the parts are then judged by their own
        // headers.
        if (!partType.empty() && partType != kDicom)
        {
          throw MorvaneException(ErrorCode_UnsupportedMediaType,
                                 "This server stores application/dicom parts only, not " + partType,
                                 false);
        }
        std::string boundary = type.Get("boundary");
        if (boundary.empty())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "The content type of the body names no boundary", false);
        }
        return boundary;
      }

      void Store(RestAnswer& answer, Archive& archive, const RestRequest& request,
                 const std::string& fallbackHost, const std::string& requiredStudy)
      {
        if (!requiredStudy.empty() && !IsDicomUid(requiredStudy))
        {
          throw MorvaneException(ErrorCode_BadRequest, "Not a DICOM UID: \"" + requiredStudy + "\"",
                                 false);
        }
        const std::string boundary = ReadBoundary(request);
        const std::string root = GetDicomWebRoot(request, fallbackHost);

        // A body that came over HTTP is in a file (STOW-RS bodies are streamed to disk).
        std::unique_ptr<std::istream> input;
        // The stream is made here and must outlive the reader, which takes the parts from it one
        // after another.
        if (request.bodyFile.empty())
        {
          input.reset(new std::istringstream(request.body));
        }
        else
        {
          input.reset(new std::ifstream(request.bodyFile.c_str(), std::ios::binary));
        }
        MultipartReader reader(*input, boundary);

        DcmDataset response;
        size_t stored = 0, failed = 0;
        std::set<std::string> studies;
        RestPairs headers;
        while (reader.NextPart(headers))
        {
          std::string partType;
          for (const auto& header : headers)
          {
            MediaType type;
            if (strcasecmp(header.first.c_str(), "Content-Type") == 0 &&
                ParseMediaType(type, header.second))
            {
              partType = type.type;
            }
          }

          StoreOutcome outcome;
          // A part that states no type is taken as DICOM. One of another type is counted as failed
          // without being written to disk, and its item carries no UIDs.
          if (!partType.empty() && partType != kDicom)
          {
            outcome.failureReason = kCannotUnderstand;
          }
          else
          {
            // Deliberately scoped to this block: the file must exist until StorePart returns, and
            // a new one is made for each part.
            TemporaryFile part(".dcm");
            std::ofstream file(part.GetPath().c_str(), std::ios::binary);
            reader.ReadBody([&file](const char* data, size_t size) {
              file.write(data, static_cast<std::streamsize>(size));
            });
            // Closing flushes the last buffered bytes, so a full disk may show only now; the state
            // is therefore tested after it.
            file.close();
            if (!file)
            {
              // Ends the whole request, since the host and not the part is at fault. Parts stored
              // before this one stay in the archive.
              throw MorvaneException(ErrorCode_CannotWriteFile,
                                     "The host cannot keep a part of the body", false);
            }
            outcome = StorePart(archive, part.GetPath(), requiredStudy);
          }
          AppendOutcome(response, outcome, root);
          (outcome.stored ? stored : failed)++;
          if (outcome.stored)
          {
            // A set, so several instances of one study count once in the test for a common address
            // below.
            studies.insert(outcome.studyInstanceUid);
          }
        }

        // Without this test, an empty body would have no failures and be answered with 200.
        if (stored + failed == 0)
        {
          throw MorvaneException(ErrorCode_BadRequest, "The body holds no instance to store",
                                 false);
        }
        // One address can stand for the whole response only if there is one study. When the path
        // names none, the set holds exactly one UID here, so reading its first element is valid.
        if (!requiredStudy.empty() || studies.size() == 1)
        {
          PutText(response, DCM_RetrieveURL,
                  root + "/studies/" + (requiredStudy.empty() ? *studies.begin() : requiredStudy));
        }
        std::string body;
        WriteDicomJson(body, response, "");
        // Everything stored: 200; some: 202; none: 409, each with the same account.
        answer.SetBody(body, kDicomJson, failed == 0 ? 200 : (stored == 0 ? 409 : 202));
      }
    }

    void RegisterStowRsRoutes(RestRouter& router, Archive& archive, const std::string& fallbackHost)
    {
      router.RegisterPost("/dicom-web/studies",
                          [&archive, fallbackHost](RestAnswer& answer, const RestRequest& request) {
                            // The empty study lets instances of any study in, and one request may
                            // mix several.
                            Store(answer, archive, request, fallbackHost, "");
                          });
      router.RegisterPost("/dicom-web/studies/([^/]+)",
                          [&archive, fallbackHost](RestAnswer& answer, const RestRequest& request) {
                            // The UID is passed as it stands in the path; Store checks its form
                            // before reading the body.
                            Store(answer, archive, request, fallbackHost, request.groups[0]);
                          });
    }
  }
}
