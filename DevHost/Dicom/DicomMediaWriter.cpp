#include "Dicom/DicomMediaWriter.h"

#include "MorvaneException.h"
#include "Dicom/ZipArchiveWriter.h"

#include <dcmtk/dcmdata/dcddirif.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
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
            if (std::filesystem::create_directory(path_, error))
            {
              return;
            }
          }
          throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot create a temporary folder");
        }

        ~TemporaryFolder()
        {
          std::error_code ignored;
          std::filesystem::remove_all(path_, ignored);
        }

        const std::filesystem::path& GetPath() const { return path_; }

      private:
        std::filesystem::path path_;
      };

      void LinkOrCopy(const std::string& source, const std::filesystem::path& target)
      {
        std::error_code error;
        std::filesystem::create_hard_link(source, target, error);
        if (error)
        {
          std::filesystem::copy_file(source, target, error);
          if (error)
          {
            throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot copy " + source + ": " + error.message());
          }
        }
      }
    }

    void WriteDicomMediaZip(const std::string& zipPath, const std::vector<std::string>& instanceFiles)
    {
      TemporaryFolder folder;
      std::filesystem::create_directory(folder.GetPath() / "IMAGES");

      const std::string dicomdirPath = (folder.GetPath() / "DICOMDIR").string();
      DicomDirInterface dicomdir;
      dicomdir.disableTransferSyntaxCheck();  // compressed and implicit files are kept as they came
      dicomdir.enableInventMode();            // records need attributes some files lack
      dicomdir.enableInventPatientIDMode();
      dicomdir.enableRetiredSOPClassSupport();
      OFCondition status = dicomdir.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose,
                                                      dicomdirPath.c_str(), "LUMORA");
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, std::string("Cannot create the DICOMDIR: ") + status.text());
      }

      std::vector<std::string> names;
      for (size_t i = 0; i < instanceFiles.size(); i++)
      {
        char name[16];
        snprintf(name, sizeof(name), "I%07u", static_cast<unsigned int>(i + 1));
        names.push_back(name);
        LinkOrCopy(instanceFiles[i], folder.GetPath() / "IMAGES" / name);

        const std::string relative = std::string("IMAGES/") + name;
        status = dicomdir.addDicomFile(relative.c_str(), folder.GetPath().string().c_str());
        if (status.bad())
        {
          throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot add " + instanceFiles[i] +
                                 " to the DICOMDIR: " + status.text());
        }
      }

      status = dicomdir.writeDicomDir();
      if (status.bad())
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, std::string("Cannot write the DICOMDIR: ") + status.text());
      }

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
