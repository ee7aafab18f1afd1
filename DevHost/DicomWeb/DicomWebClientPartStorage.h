#pragma once

#include "DicomWeb/DicomWebClientMultipart.h"

#include "Archive/Archive.h"
#include "Jobs/JobEngine.h"
#include "Rest/TemporaryFile.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Stores each part of a WADO-RS answer as it arrives: its bytes go to a temporary file, which
    // the archive stores byte for byte once the part ends. A part that is not application/dicom,
    // or that the archive refuses, is counted as failed, the first reason kept. The job's stop
    // flag is checked after each part.
    class DicomWebPartStorage : public MultipartPieceReader::Handler
    {
    public:
      DicomWebPartStorage(Archive& archive, JobContext& context) :
        archive_(archive),
        context_(context)
      {
      }

      void BeginPart(const std::vector<std::pair<std::string, std::string>>& headers) override;
      void AddPartData(const char* data, size_t size) override;
      // Throws MorvaneException(ErrorCode_CannotWriteFile) when the part could not be kept.
      void EndPart() override;

      unsigned int GetStored() const { return stored_; }
      unsigned int GetFailed() const { return failed_; }
      const std::string& GetFirstFailure() const { return firstFailure_; }

      uint64_t receivedBytes = 0;
      std::vector<std::string> instances;  // the archive's identifiers, once each

    private:
      Archive& archive_;
      JobContext& context_;
      std::unique_ptr<TemporaryFile> file_;
      std::unique_ptr<std::ofstream> stream_;
      bool dicom_ = true;
      unsigned int stored_ = 0;
      unsigned int failed_ = 0;
      std::string firstFailure_;
      std::set<std::string> seen_;
    };
  }
}
