/*
 * Answers the DICOMweb GET requests that retrieve stored studies, series and instances, either as
 * DICOM files, as JSON metadata or as one binary value. The route patterns capture the UIDs from
 * the path as groups, and each handler turns these into archived files through the same lookup,
 * which raises the errors for malformed or unknown UIDs. Files and metadata are handed to the
 * answer as streams, so whatever can be refused up front is checked before the stream is set.
 * Metadata carries links whose path has the shape of the bulk data route, and that route parses
 * the file again to send the value.
 */
#include "DicomWeb/DicomWebServer.h"

#include "Dicom/ParsedDicomFile.h"
#include "DicomWeb/DicomJsonModel.h"
#include "DicomWeb/MediaType.h"
#include "DicomWeb/MultipartWriter.h"
#include "DicomWeb/QidoRsQuery.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdio>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const char* const kDicom = "application/dicom";
      const char* const kDicomJson = "application/dicom+json";

      // The order matters: entry i names the UID in path group i, and FindFiles pairs it with the
      // resource level i steps below the study.
      const char* const kUidKeywords[] = {"StudyInstanceUID", "SeriesInstanceUID",
                                          "SOPInstanceUID"};

      // The path's UIDs: study, series, instance, as many as the level needs.
      ResourceLevel LevelOfGroups(size_t groups)
      {
        // One group is a study, two a series, and any other count an instance, so callers pass
        // between one and three UIDs.
        return groups == 1 ? ResourceLevel_Study
                           : (groups == 2 ? ResourceLevel_Series : ResourceLevel_Instance);
      }

      // The files of the resources that the path's UIDs name, in the archive's order. Several
      // resources when the same UIDs were stored under two patients. 404 when there is none.
      void FindFiles(std::vector<ArchivedFile>& files, Archive& archive,
                     const std::vector<std::string>& uids)
      {
        FindRequest find;
        find.level = LevelOfGroups(uids.size());
        for (size_t i = 0; i < uids.size(); i++)
        {
          // Each UID is checked before it becomes a constraint, so a malformed one is answered as
          // a bad request and not as an unknown resource.
          if (!IsDicomUid(uids[i]))
          {
            throw MorvaneException(ErrorCode_BadRequest, "Not a DICOM UID: \"" + uids[i] + "\"",
                                   false);
          }
          // With i = 1 this constrains SeriesInstanceUID at ResourceLevel_Series. The cast relies
          // on study, series and instance being consecutive values of the enumeration.
          find.constraints.push_back(FindConstraint{
            kUidKeywords[i], static_cast<ResourceLevel>(ResourceLevel_Study + i), uids[i]});
        }
        Json::Value ids;
        archive.Find(ids, find);
        // The constraints apply together, so a series that exists under another study also ends
        // here. The message quotes only the last UID, the one of the level asked for.
        if (ids.empty())
        {
          throw MorvaneException(
            ErrorCode_UnknownResource,
            std::string("No ") +
              (find.level == ResourceLevel_Study
                 ? "study"
                 : (find.level == ResourceLevel_Series ? "series" : "instance")) +
              " of the archive has the UID " + uids.back(),
            false);
        }
        files.clear();
        // Files are appended resource by resource, so two studies sharing a UID come out one after
        // the other in a single list.
        for (const Json::Value& id : ids)
        {
          std::vector<ArchivedFile> some;
          archive.GetArchivedFiles(some, find.level, id.asString());
          files.insert(files.end(), some.begin(), some.end());
        }
      }

      // A missing tag gives an empty text instead of an error; the map is only read, never
      // extended.
      std::string TagValue(const DicomTagValues& tags, const std::string& keyword)
      {
        auto found = tags.find(keyword);
        return found == tags.end() ? "" : found->second;
      }

      // Whether the Accept header takes the files as they are stored: no header, "*/*",
      // "multipart/related" (or "multipart/*") of type "application/dicom" (or none), with no
      // transfer syntax, "*", or the one each file is stored in.
      void CheckAcceptsStoredFiles(const RestRequest& request, Archive& archive,
                                   const std::vector<ArchivedFile>& files)
      {
        std::string header;
        if (!request.LookupHeader(header, "Accept") || header.empty())
        {
          return;
        }
        std::vector<MediaType> accepted;
        ParseAcceptHeader(accepted, header);
        std::string wantedSyntaxes;
        // One acceptable entry is enough: the first that fits returns, and the others are skipped
        // or remembered for the error message.
        for (const MediaType& type : accepted)
        {
          if (type.type == "*/*")
          {
            return;
          }
          if (type.type != "multipart/related" && type.type != "multipart/*")
          {
            continue;
          }
          const std::string partType = type.Get("type");
          // The part type is optional in the header, so an entry that leaves it out counts as
          // accepting DICOM.
          if (!partType.empty() && partType != kDicom && partType != "application/*")
          {
            continue;
          }
          const std::string syntax = type.Get("transfer-syntax");
          if (syntax.empty() || syntax == "*")
          {
            return;
          }
          // A named transfer syntax must match for the whole answer, since files are sent
          // unconverted. With two files stored in A and one in B, asking for A fails although most
          // of them fit.
          bool allStoredSo = true;
          for (const ArchivedFile& file : files)
          {
            Json::Value metadata;
            archive.GetMetadata(metadata, file.instanceId, true);
            allStoredSo = allStoredSo && metadata["TransferSyntax"].asString() == syntax;
          }
          if (allStoredSo)
          {
            return;
          }
          // Collects the refused syntaxes for the message: A and then B become "A, B".
          wantedSyntaxes += (wantedSyntaxes.empty() ? "" : ", ") + syntax;
        }
        // Reached only when no entry fitted. An empty list here means that no entry with a named
        // syntax got as far as the comparison, so the message explains the media type; otherwise
        // it explains the syntax.
        throw MorvaneException(
          ErrorCode_NotAcceptable,
          wantedSyntaxes.empty()
            ? "This server answers multipart/related; type=\"application/dicom\" only"
            : "The instances are not stored in the transfer syntax asked for (" + wantedSyntaxes +
                "): this server sends them as stored; ask for transfer-syntax=*",
          false);
      }

      void RetrieveFiles(RestAnswer& answer, Archive& archive, const RestRequest& request)
      {
        std::vector<ArchivedFile> files;
        FindFiles(files, archive, request.groups);
        // Runs before the stream is built, so a refusal is thrown while the answer has not been
        // touched yet.
        CheckAcceptsStoredFiles(request, archive, files);

        // The same boundary goes to the stream, which writes it between parts, and to the content
        // type, from which the client learns it. The two must be identical for the answer to be
        // readable.
        const std::string boundary = MultipartFilesStream::MakeBoundary();
        std::shared_ptr<MultipartFilesStream> stream(new MultipartFilesStream(boundary));
        for (const ArchivedFile& file : files)
        {
          stream->AddFile(file.path, kDicom);
        }
        answer.SetStream(
          stream, std::string("multipart/related; type=\"") + kDicom + "\"; boundary=" + boundary);
      }

      // The metadata of the instances as a DICOM JSON array, one instance after the other, each
      // parsed when its turn comes (its large values stay in the file, answered by reference).
      class MetadataStream : public RestStream
      {
      public:
        MetadataStream(std::vector<ArchivedFile> files, const std::string& root) :
          files_(std::move(files)),
          root_(root)
        {
        }

        // Gives one piece of the array per call and returns false once nothing is left. For two
        // files the calls give "[" with the first instance, "," with the second, "]", and then
        // false.
        bool Next(std::string& target) override
        {
          target.clear();
          if (next_ > files_.size())
          {
            return false;
          }
          // One extra step closes the array. Without files no call has written the opening
          // bracket, so both are sent at once as "[]".
          if (next_ == files_.size())
          {
            target = files_.empty() ? "[]" : "]";
            next_++;
            return true;
          }
          const ArchivedFile& file = files_[next_];
          ParsedDicomFile parsed = ParsedDicomFile::FromFileKeepingLargeValuesOnDisk(file.path);
          // Must come before the dataset is written, because JSON text is UTF-8 whatever character
          // set the file uses.
          parsed.ConvertToUtf8();
          // The UIDs come from the file's own tags, not from the request, since a request for a
          // study names neither the series nor the instance. The path has the shape of the bulk
          // route before its last group.
          const std::string bulk = root_ + "/studies/" +
                                   TagValue(file.studyTags, "StudyInstanceUID") + "/series/" +
                                   TagValue(file.seriesTags, "SeriesInstanceUID") + "/instances/" +
                                   TagValue(file.instanceTags, "SOPInstanceUID") + "/bulk";
          target = (next_ == 0 ? "[" : ",");
          WriteDicomJson(target, parsed.GetDataset(), bulk);
          // Advances only after the instance has been written, so an exception above leaves the
          // position on the same file.
          next_++;
          return true;
        }

      private:
        std::vector<ArchivedFile> files_;
        std::string root_;
        // Position in files_, which also runs past the end: equal to the size means the closing
        // bracket is due, greater means finished.
        size_t next_ = 0;
      };

      void RetrieveMetadata(RestAnswer& answer, Archive& archive, const RestRequest& request,
                            const std::string& fallbackHost)
      {
        std::vector<ArchivedFile> files;
        FindFiles(files, archive, request.groups);
        // The stream takes over the list and copies the root, because it is read after this
        // function's local variables are gone.
        answer.SetStream(std::make_shared<MetadataStream>(std::move(files),
                                                          GetDicomWebRoot(request, fallbackHost)),
                         kDicomJson);
      }

      // One binary value of an instance (an answer's "BulkDataURI"), as the single part of a
      // multipart/related answer of type application/octet-stream, in little-endian order.
      void RetrieveBulkData(RestAnswer& answer, Archive& archive, const RestRequest& request)
      {
        std::vector<ArchivedFile> files;
        // The route has four groups: the first three are the UIDs and the fourth is the tag, which
        // must not reach FindFiles as a UID.
        FindFiles(files, archive,
                  std::vector<std::string>(request.groups.begin(), request.groups.begin() + 3));
        unsigned int group = 0, element = 0;
        // The route admits exactly eight hexadecimal digits, so both halves are always read:
        // "7FE00010" gives group 0x7FE0 and element 0x0010.
        std::sscanf(request.groups[3].c_str(), "%4x%4x", &group, &element);
        const DcmTagKey tag(static_cast<Uint16>(group), static_cast<Uint16>(element));

        // When the same UIDs are stored more than once, the first file in the archive's order
        // answers.
        ParsedDicomFile parsed = ParsedDicomFile::FromFile(files.front().path);
        DcmDataset& dataset = parsed.GetDataset();
        DcmElement* value = nullptr;
        // OFFalse keeps the search at the top level of the dataset, so a tag found only inside a
        // sequence counts as absent. The element still belongs to the dataset, which must live
        // until its bytes are copied below.
        if (dataset.findAndGetElement(tag, value, OFFalse).bad() || value == nullptr ||
            !IsBinaryValueRepresentation(value->ident()))
        {
          throw MorvaneException(ErrorCode_UnknownResource,
                                 "The instance has no bulk data " + request.groups[3], false);
        }
        // Encapsulated pixel data is a sequence of fragments, not one plain run of bytes, so it is
        // refused before the value is read as an array.
        if (value->ident() == EVR_PixelData && DcmXfer(dataset.getOriginalXfer()).isEncapsulated())
        {
          throw MorvaneException(ErrorCode_NotAcceptable,
                                 "The pixel data of this instance is compressed: retrieve the "
                                 "instance itself",
                                 false);
        }
        Uint8* bytes = nullptr;
        Uint16* words = nullptr;
        const char* data = nullptr;
        // A value that does not give itself as bytes is asked for as 16-bit words. Either way the
        // pointer leads into the element's own memory.
        if (value->getUint8Array(bytes).good() && bytes != nullptr)
        {
          data = reinterpret_cast<const char*>(bytes);
        }
        else if (value->getUint16Array(words).good() && words != nullptr)
        {
          data = reinterpret_cast<const char*>(words);
        }
        // No pointer is fine for an empty value, which is answered as a part without content; only
        // a value that has a length but cannot be read is refused.
        if (data == nullptr && value->getLength() != 0)
        {
          throw MorvaneException(ErrorCode_NotImplemented,
                                 "This server cannot answer the bulk data " + request.groups[3],
                                 false);
        }
        const std::string boundary = MultipartFilesStream::MakeBoundary();
        std::string body = "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
        if (data != nullptr)
        {
          // The length counts bytes for words too, so it is passed on undivided. Giving it
          // explicitly keeps zero bytes inside the value from ending the copy.
          body.append(data, value->getLength());
        }
        // The line break before the closing boundary belongs to the delimiter, not to the value.
        body += "\r\n--" + boundary + "--\r\n";
        answer.SetBody(
          body, "multipart/related; type=\"application/octet-stream\"; boundary=" + boundary);
      }
    }

    void RegisterWadoRsRoutes(RestRouter& router, Archive& archive, const std::string& fallbackHost)
    {
      // The capture groups must stay in the order study, series, instance, since the handlers tell
      // the level from their number. "[^/]+" keeps a group within one path segment.
      const char* const resources[] = {
        "/dicom-web/studies/([^/]+)",
        "/dicom-web/studies/([^/]+)/series/([^/]+)",
        "/dicom-web/studies/([^/]+)/series/([^/]+)/instances/([^/]+)",
      };
      for (const char* resource : resources)
      {
        router.RegisterGet(resource, [&archive](RestAnswer& answer, const RestRequest& request) {
          RetrieveFiles(answer, archive, request);
        });
        // The archive is captured by reference and must outlive the router's handlers, while the
        // fallback host is copied because the parameter may refer to a text that is gone by then.
        router.RegisterGet(
          std::string(resource) + "/metadata",
          [&archive, fallbackHost](RestAnswer& answer, const RestRequest& request) {
            RetrieveMetadata(answer, archive, request, fallbackHost);
          });
      }
      router.RegisterGet(
        "/dicom-web/studies/([^/]+)/series/([^/]+)/instances/([^/]+)/bulk/([0-9A-Fa-f]{8})",
        [&archive](RestAnswer& answer, const RestRequest& request) {
          RetrieveBulkData(answer, archive, request);
        });
    }
  }
}
