#pragma once

#include "Dicom/ParsedDicomFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    struct SampleDataOptions
    {
      unsigned int studies = 12;         // total number of studies
      unsigned int slicesPerSeries = 4;  // CT and MR slices; the ultrasound has as many frames
      unsigned int imageSize = 64;       // rows and columns of the images
    };

    struct SampleStudyLabels
    {
      std::string patientId;
      std::string studyInstanceUid;
      std::vector<std::string> labels;
    };

    // Writes synthetic studies, deterministic for given options. The patients come back in
    // turn (each with several studies of different dates); study k holds, by k modulo 4:
    // CT + structured report, MR + Encapsulated PDF report, ultrasound multi-frame,
    // CT + MR + Encapsulated PDF. Names carry accents and Greek, Cyrillic and Japanese letters,
    // each file with the Specific Character Set of its encoding (none for ASCII, ISO_IR 100 for
    // Latin-1, ISO_IR 192 for UTF-8). Every third study is labelled.
    void GenerateSampleData(const SampleDataOptions& options,
                            const std::function<void(const ParsedDicomFile& file)>& onFile,
                            const std::function<void(const SampleStudyLabels& labels)>& onLabels);

    // A small valid PDF document showing one line of text.
    std::string MakeSamplePdf(const std::string& line);
  }
}
