#pragma once

#include "Dicom/MainDicomTags.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Stable identifiers of the four levels: the SHA-1 of the identifying texts joined by "|",
    // written as five groups of eight lower-case hexadecimal digits separated by "-"
    // ("8d2e0a51-0c1b9f3e-..."):
    //   patient   PatientID
    //   study     PatientID|StudyInstanceUID
    //   series    PatientID|StudyInstanceUID|SeriesInstanceUID
    //   instance  PatientID|StudyInstanceUID|SeriesInstanceUID|SOPInstanceUID
    // The same file always gets the same identifiers, on any machine and after any restart.
    struct ResourceIdentifiers
    {
      std::string patient;
      std::string study;
      std::string series;
      std::string instance;
    };

    void ComputeResourceIdentifiers(ResourceIdentifiers& target, const DicomIdentifiers& source);

    std::string HashIdentifier(const std::string& text);
  }
}
