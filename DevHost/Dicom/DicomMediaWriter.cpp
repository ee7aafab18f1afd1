/*
 * Packs DICOM files into a ZIP archive laid out as DICOM media: a DICOMDIR index and the instances
 * under IMAGES. Everything is assembled first in a temporary folder, which is removed on success
 * and on failure alike. The order matters: the instances are placed, decompressed if asked, before
 * the media profile is chosen from their transfer syntaxes; the index is then written, reopened to
 * bring its texts to UTF-8, and zipped with the instances last.
 */
#include "Dicom/DicomMediaWriter.h"

#include "Dicom/DicomCodecs.h"
#include "Dicom/Utf8Text.h"
#include "Dicom/ZipArchiveWriter.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Owns a new folder for the lifetime of the object and deletes it with its content at the
      // end.
      class TemporaryFolder
      {
      public:
        TemporaryFolder()
        {
          std::random_device random;
          for (int attempt = 0; attempt < 16; attempt++)
          {
            path_ = std::filesystem::temp_directory_path() /
                    ("lumora-media-" + std::to_string(random()) + std::to_string(random()));
            std::error_code error;
            // False without an error means that the name already exists. Such a folder belongs to
            // someone else, so another random name is tried, 16 in all.
            if (std::filesystem::create_directory(path_, error))
            {
              return;
            }
          }
          throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot create a temporary folder");
        }

        ~TemporaryFolder()
        {
          // The error code overload keeps the destructor from throwing, which would end the
          // process if it ran during another exception.
          std::error_code ignored;
          std::filesystem::remove_all(path_, ignored);
        }

        const std::filesystem::path& GetPath() const { return path_; }

      private:
        std::filesystem::path path_;
      };

      // A hard link costs neither time nor space but fails between file systems, hence the copy. A
      // linked file shares its bytes with the source, so files placed in the folder must never be
      // modified in place.
      void LinkOrCopy(const std::string& source, const std::filesystem::path& target)
      {
        std::error_code error;
        std::filesystem::create_hard_link(source, target, error);
        if (error)
        {
          std::filesystem::copy_file(source, target, error);
          if (error)
          {
            throw MorvaneException(ErrorCode_CannotWriteFile,
                                   "Cannot copy an instance into the media: " + error.message());
          }
        }
      }

      // Loads only the meta header, so that large pixel data is not read just to learn the syntax.
      std::string ReadTransferSyntax(const std::string& path)
      {
        DcmFileFormat file;
        OFString syntax;
        if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly)
              .bad() ||
            file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntax).bad())
        {
          return "";  // only the MIME profile takes what has no stated transfer syntax
        }
        return syntax;
      }

      // Writes the instance in explicit little endian, decompressed; false (nothing written)
      // when it is in that syntax already or when no decoder of this host reads it.
      bool TranscodeToExplicitLittleEndian(const std::string& source,
                                           const std::filesystem::path& target)
      {
        // Rewriting such a file would gain nothing; the caller links it instead.
        if (ReadTransferSyntax(source) == UID_LittleEndianExplicitTransferSyntax)
        {
          return false;
        }
        // DCMTK can decompress only with decoders that are already registered, so this comes
        // before the representation is chosen.
        EnsureDicomCodecsRegistered();
        DcmFileFormat file;
        if (file.loadFile(source.c_str()).bad())
        {
          return false;
        }
        DcmDataset& dataset = *file.getDataset();
        // The first call decompresses the pixel data if a decoder exists; the second confirms that
        // the dataset as a whole can be written in the new syntax.
        if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
            !dataset.canWriteXfer(EXS_LittleEndianExplicit))
        {
          return false;
        }
        if (file.saveFile(target.string().c_str(), EXS_LittleEndianExplicit).bad())
        {
          // A partly written file has to go: the caller falls back to LinkOrCopy with the same
          // target, and that fails if the name is taken.
          std::error_code ignored;
          std::filesystem::remove(target, ignored);
          return false;
        }
        return true;
      }

      // The profiles from the narrowest, each with the transfer syntaxes it allows (besides
      // explicit little endian, which all allow). The last one allows any.
      struct MediaProfile
      {
        DicomDirInterface::E_ApplicationProfile profile;
        std::set<std::string> transferSyntaxes;
      };

      // The order is significant, as ChooseProfile takes the first match.
      const MediaProfile kMediaProfiles[] = {
        {DicomDirInterface::AP_GeneralPurpose, {}},
        {DicomDirInterface::AP_GeneralPurposeDVDJPEG,
         {UID_JPEGProcess1TransferSyntax, UID_JPEGProcess2_4TransferSyntax,
          UID_JPEGProcess14SV1TransferSyntax}},
        {DicomDirInterface::AP_GeneralPurposeDVDJPEG2000,
         {UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax}},
      };

      // A single profile has to cover all the files. JPEG baseline files alone give the DVD JPEG
      // profile, but together with JPEG 2000 files no entry allows both and the MIME profile is
      // the answer. The same holds for implicit little endian, which no entry lists, and for the
      // empty text of an unreadable header.
      DicomDirInterface::E_ApplicationProfile ChooseProfile(const std::vector<std::string>& files)
      {
        std::set<std::string> used;
        for (const std::string& file : files)
        {
          const std::string syntax = ReadTransferSyntax(file);
          // Explicit little endian is allowed everywhere and does not narrow the choice; if it is
          // the only syntax, `used` stays empty and the first profile matches.
          if (syntax != UID_LittleEndianExplicitTransferSyntax)
          {
            used.insert(syntax);
          }
        }
        for (const MediaProfile& candidate : kMediaProfiles)
        {
          bool allowed = true;
          for (const std::string& syntax : used)
          {
            allowed = allowed && candidate.transferSyntaxes.count(syntax) == 1;
          }
          if (allowed)
          {
            return candidate.profile;
          }
        }
        return DicomDirInterface::AP_GeneralPurposeMIME;
      }

      // Looks at the record's own elements, not at the records below it. The loops do not stop at
      // the first non-ASCII byte, because validUtf8 has to cover every text of the record.
      bool HasNonAsciiText(DcmItem& record, bool& validUtf8)
      {
        bool found = false;
        validUtf8 = true;
        for (unsigned long i = 0; i < record.card(); i++)
        {
          DcmElement* element = record.getElement(i);
          OFString value;
          if (element != nullptr && element->isAffectedBySpecificCharacterSet() &&
              element->getOFStringArray(value).good())
          {
            for (char c : value)
            {
              found = found || static_cast<unsigned char>(c) >= 0x80;
            }
            validUtf8 = validUtf8 && IsValidUtf8(value);
          }
        }
        return found;
      }

      // DCMTK copies each instance's texts and character set into its records, and leaves raw
      // bytes without a character set when the instance has none.
      void ConvertRecordsToUtf8(DcmDirectoryRecord& record)
      {
        OFString charset;
        // The whole array is read, since a character set with code extensions has several values
        // and the conversion needs them all.
        if (record.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset).bad())
        {
          charset.clear();
        }
        bool validUtf8 = true;
        // A record with plain ASCII texts and no character set is valid as it stands and is left
        // untouched.
        if (HasNonAsciiText(record, validUtf8) || !charset.empty())
        {
          // A declared character set is taken at its word. Without one, bytes that form valid
          // UTF-8 are only labelled as such, and others are read as Latin-1: a lone 0xe9 becomes
          // the two bytes 0xc3 0xa9.
          const OFString source =
            !charset.empty() ? charset : (validUtf8 ? "ISO_IR 192" : "ISO_IR 100");
          if (source != "ISO_IR 192" &&
              record.convertCharacterSet(source, "ISO_IR 192", 0, OFTrue).bad())
          {
            throw MorvaneException(ErrorCode_CannotWriteFile,
                                   "Cannot convert the DICOMDIR's texts to UTF-8 from " + source);
          }
          // The label has to follow the converted bytes, or readers would decode them with the old
          // character set.
          record.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
        }
        // Each record carries its own character set, so the records below are converted one by one
        // with their own.
        for (unsigned long i = 0; i < record.cardSub(); i++)
        {
          ConvertRecordsToUtf8(*record.getSub(i));
        }
      }

      void WriteUtf8Records(const std::string& dicomdirPath)
      {
        DcmDicomDir dicomdir(dicomdirPath.c_str());
        if (dicomdir.error().bad())
        {
          throw MorvaneException(
            ErrorCode_CannotWriteFile,
            std::string("Cannot read the DICOMDIR back: ") + dicomdir.error().text());
        }
        DcmDirectoryRecord& root = dicomdir.getRootRecord();
        // Starts at the records directly below the root; the recursion reaches the deeper levels.
        for (unsigned long i = 0; i < root.cardSub(); i++)
        {
          ConvertRecordsToUtf8(*root.getSub(i));
        }
        // Converted texts can be longer than before, which moves the records that follow, so the
        // whole directory is written again with its offsets.
        const OFCondition status = dicomdir.write();
        if (status.bad())
        {
          throw MorvaneException(ErrorCode_CannotWriteFile,
                                 std::string("Cannot write the DICOMDIR: ") + status.text());
        }
      }
    }

    void WriteDicomMediaZip(const std::string& zipPath,
                            const std::vector<std::string>& instanceFiles,
                            const DicomMediaOptions& options)
    {
      // Declared first so that it outlives all that uses the files in it, the ZIP writer included.
      TemporaryFolder folder;
      std::filesystem::create_directory(folder.GetPath() / "IMAGES");

      // The instances first, as the media holds them: the profile depends on their syntaxes.
      std::vector<std::string> names, placed;
      for (size_t i = 0; i < instanceFiles.size(); i++)
      {
        char name[16];
        // DICOM limits a file name on media to 8 characters from capitals, digits and the
        // underscore: the first instance is I0000001. The pattern keeps to that up to 9999999
        // instances.
        snprintf(name, sizeof(name), "I%07u", static_cast<unsigned int>(i + 1));
        names.push_back(name);
        const std::filesystem::path target = folder.GetPath() / "IMAGES" / name;
        // An instance that cannot be decompressed is still exported, in its original syntax, and
        // the profile chosen below allows for it.
        if (!options.transcode || !TranscodeToExplicitLittleEndian(instanceFiles[i], target))
        {
          LinkOrCopy(instanceFiles[i], target);
        }
        placed.push_back(target.string());
      }

      const std::string dicomdirPath = (folder.GetPath() / "DICOMDIR").string();
      DicomDirInterface dicomdir;
      dicomdir.enableInventMode();  // records need attributes some files lack
      dicomdir.enableInventPatientIDMode();
      dicomdir.enableRetiredSOPClassSupport();
      OFCondition status =
        dicomdir.createNewDicomDir(ChooseProfile(placed), dicomdirPath.c_str(), "LUMORA");
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               std::string("Cannot create the DICOMDIR: ") + status.text());
      }

      for (const std::string& name : names)
      {
        const std::string relative = "IMAGES/" + name;
        // The name is given relative to the folder because the index stores it, and it must still
        // hold once the media is unpacked elsewhere.
        status = dicomdir.addDicomFile(relative.c_str(), folder.GetPath().string().c_str());
        if (status.bad())
        {
          throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot add the instance " + relative +
                                                              " to the DICOMDIR: " + status.text());
        }
      }

      status = dicomdir.writeDicomDir();
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               std::string("Cannot write the DICOMDIR: ") + status.text());
      }
      WriteUtf8Records(dicomdirPath);

      // The archive is opened only now, so a failure in the steps above comes before anything is
      // written to zipPath.
      ZipArchiveWriter zip(zipPath);
      zip.AddFile("DICOMDIR", dicomdirPath);
      for (const std::string& name : names)
      {
        zip.AddFile("IMAGES/" + name, (folder.GetPath() / "IMAGES" / name).string());
      }
      zip.Close();
    }
  }
}
