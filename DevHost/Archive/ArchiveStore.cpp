/*
 * Takes a DICOM file from memory, from a path or already parsed, and brings it into the archive.
 * The public entry points differ in how they read and check the input, then meet in StoreParsed,
 * which derives the identifiers, updates the index and puts the file in place. Parsing and hashing
 * happen before the archive mutex is taken; from the check for an existing instance to the commit
 * it stays held, so two stores of one instance cannot interleave.
 */
#include "Archive/Archive.h"

#include "Archive/ResourceIdentifiers.h"
#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// Storing a file: its resources in the index, the file itself, the study marked unstable.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Indexed by level, from patient to instance, in step with the loop of StoreParsed.
      const char* const kCreationChanges[] = {"NewPatient", "NewStudy", "NewSeries", "NewInstance"};

      // Returns the first positive number among the two tags, or 0 when neither has one. A text
      // that is not a number, or is too large, makes stoll throw and the next tag is tried. Digits
      // followed by other characters count: "12a" gives 12, while "0" and "-3" are passed over.
      int64_t ParseIndexInSeries(const DicomTagValues& tags)
      {
        for (const char* name : {"InstanceNumber", "ImageIndex"})
        {
          auto found = tags.find(name);
          if (found != tags.end())
          {
            try
            {
              const long long value = std::stoll(found->second);
              if (value > 0)
              {
                return value;
              }
            }
            catch (std::exception&)
            {
            }
          }
        }
        return 0;
      }

      // The temporary file lies beside the target, so the rename stays within one file system and
      // readers find a complete file under the final name. The random suffix keeps two writers
      // from sharing a temporary file.
      void WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes)
      {
        std::filesystem::create_directories(target.parent_path());
        std::random_device random;
        const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(random());
        {
          std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
          stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
          // Closing flushes the last bytes, so the test has to come after it to notice a disk that
          // filled up at the end.
          stream.close();
          if (!stream)
          {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            LOG(WARNING) << "Cannot write " << temporary.string();
            throw MorvaneException(ErrorCode_CannotWriteFile,
                                   "Cannot write the file of the instance into the storage", false);
          }
        }
        std::filesystem::rename(temporary, target);
      }

      // Works like WriteFileAtomically, but copies from a path, so the bytes need not be held in
      // memory.
      void CopyFileAtomically(const std::filesystem::path& target, const std::string& source)
      {
        std::filesystem::create_directories(target.parent_path());
        std::random_device random;
        const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(random());
        std::error_code error;
        std::filesystem::copy_file(source, temporary,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
        {
          std::error_code ignored;
          std::filesystem::remove(temporary, ignored);
          LOG(WARNING) << "Cannot write " << temporary.string() << ": " << error.message();
          throw MorvaneException(ErrorCode_CannotWriteFile,
                                 "Cannot write the file of the instance into the storage", false);
        }
        std::filesystem::rename(temporary, target);
      }
    }

    StoredInstance Archive::Store(const std::string& dicomBytes, bool overwrite)
    {
      ParsedDicomFile file = ParsedDicomFile::FromMemory(dicomBytes);
      return Store(file, overwrite);
    }

    StoredInstance Archive::StoreFile(const std::string& path, bool overwrite)
    {
      // A DICOM file has a preamble of 128 bytes and then the four letters "DICM", hence 132. A
      // shorter or unreadable file leaves fewer bytes in the buffer once it is cut to what was
      // read.
      std::string head(132, '\0');
      {
        std::ifstream stream(path, std::ios::binary);
        stream.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(std::max<std::streamsize>(0, stream.gcount())));
      }
      if (!ParsedDicomFile::HasDicomMarker(head))
      {
        // Without the marker DCMTK guesses how the bytes are written and the file is stored
        // rewritten, so it is read whole, as FromMemory wants it.
        std::ifstream stream(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
        const ParsedDicomFile file = ParsedDicomFile::FromMemory(bytes);
        file.CheckWritable();
        return Store(file, overwrite);
      }
      // Stored as it came, the file would only fail later, when a modification, an
      // anonymization or an export writes it again: it is refused now, with the reason.
      const ParsedDicomFile file = ParsedDicomFile::FromFileKeepingLargeValuesOnDisk(path);
      file.CheckWritable();
      return StoreParsed(file, overwrite, path);
    }

    StoredInstance Archive::Store(const ParsedDicomFile& file, bool overwrite)
    {
      return StoreParsed(file, overwrite, "");
    }

    // With copyFrom empty the parsed file is serialized and those bytes are stored. Otherwise the
    // file at that path is copied unchanged, and the parsed one serves only to fill the index.
    StoredInstance Archive::StoreParsed(const ParsedDicomFile& file, bool overwrite,
                                        const std::string& copyFrom)
    {
      std::string bytes;
      uint64_t fileSize = 0;
      if (copyFrom.empty())
      {
        file.SaveToMemory(bytes);
        fileSize = bytes.size();
      }
      else
      {
        fileSize = std::filesystem::file_size(copyFrom);
      }

      // Identifiers and tags are taken from a UTF-8 copy, while the stored file is the one given,
      // not this copy.
      ParsedDicomFile utf8 = file.CloneAsUtf8();
      DicomIdentifiers identifiers;
      ExtractIdentifiers(identifiers, utf8.GetDataset());
      ResourceIdentifiers ids;
      ComputeResourceIdentifiers(ids, identifiers);

      DicomTagValues tags[4];
      for (int level = 0; level < 4; level++)
      {
        ExtractMainTags(tags[level], utf8.GetDataset(), static_cast<ResourceLevel>(level));
      }

      // Two folder levels come from the first four digits: "8d2e0a51-..." is kept as
      // "8d/2e/8d2e0a51-....dcm".
      const std::string relativePath =
        ids.instance.substr(0, 2) + "/" + ids.instance.substr(2, 2) + "/" + ids.instance + ".dcm";
      const std::string publicIds[4] = {ids.patient, ids.study, ids.series, ids.instance};

      StoredInstance result;
      result.patientId = ids.patient;
      result.studyId = ids.study;
      result.seriesId = ids.series;
      result.instanceId = ids.instance;

      std::lock_guard<std::mutex> lock(mutex_);
      ResourceRow existing;
      // Without overwrite, a known instance ends here, before the index, the file or the study's
      // stability is touched.
      if (index_.LookupResource(existing, ids.instance) && !overwrite)
      {
        result.alreadyStored = true;
        return result;
      }

      const std::string now = SystemToolbox::GetNowIsoString(false);
      SQLiteTransaction transaction(index_.GetDatabase());
      int64_t parent = 0;
      // Goes from patient to instance, and parent carries the row just found or created into the
      // next turn. It starts at 0 because a patient has no parent, and after the loop it is the
      // row of the instance.
      for (int level = 0; level < 4; level++)
      {
        ResourceRow row;
        if (index_.LookupResource(row, publicIds[level]))
        {
          if (overwrite)
          {
            index_.ReplaceMainTags(row.internalId, tags[level]);
          }
          index_.Touch(row.internalId, now);
          parent = row.internalId;
        }
        else
        {
          parent = index_.CreateResource(publicIds[level], static_cast<ResourceLevel>(level),
                                         parent, tags[level], now);
          index_.LogChange(kCreationChanges[level], static_cast<ResourceLevel>(level),
                           publicIds[level], now);
        }
      }

      InstanceAttachment attachment;
      attachment.relativePath = relativePath;
      attachment.fileSize = static_cast<int64_t>(fileSize);
      attachment.indexInSeries = ParseIndexInSeries(tags[ResourceLevel_Instance]);
      if (attachment.indexInSeries == 0)
      {
        // Without a usable number the count of the series' children is taken. The instance already
        // has its row by now, so the first one of a series gets 1.
        attachment.indexInSeries = index_.CountChildren([&]() {
          ResourceRow s;
          index_.LookupResource(s, ids.series);
          return s.internalId;
        }());
      }
      // A dataset built in memory was never read in a transfer syntax, so the identifier can be
      // empty; explicit little endian is recorded then.
      attachment.transferSyntax = DcmXfer(file.GetDataset().getOriginalXfer()).getXferID();
      if (attachment.transferSyntax.empty())
      {
        attachment.transferSyntax = UID_LittleEndianExplicitTransferSyntax;
      }
      attachment.receptionDate = now;
      index_.SetAttachment(parent, attachment);

      // The file is in place before the index says so; a failed commit leaves only a file that
      // the next store of the same instance replaces.
      if (copyFrom.empty())
      {
        WriteFileAtomically(AbsolutePath(relativePath), bytes);
      }
      else
      {
        CopyFileAtomically(AbsolutePath(relativePath), copyFrom);
      }
      transaction.Commit();

      stability_.MarkUnstable(ids.study);
      return result;
    }
  }
}
