/*
 * Derives the identifiers of the four levels, each hashing the text of the level above with one
 * more UID appended.
 */
#include "Archive/ResourceIdentifiers.h"

#include "Toolbox.h"

namespace Morvane
{
  namespace DevHost
  {
    std::string HashIdentifier(const std::string& text)
    {
      std::string digest;
      Toolbox::ComputeSHA1(digest, text);
      return digest;
    }

    void ComputeResourceIdentifiers(ResourceIdentifiers& target, const DicomIdentifiers& source)
    {
      const std::string patient = source.patientId;
      // The patient is part of the text, so one StudyInstanceUID under two PatientIDs gives two
      // studies.
      const std::string study = patient + "|" + source.studyInstanceUid;
      const std::string series = study + "|" + source.seriesInstanceUid;
      const std::string instance = series + "|" + source.sopInstanceUid;
      target.patient = HashIdentifier(patient);
      target.study = HashIdentifier(study);
      target.series = HashIdentifier(series);
      target.instance = HashIdentifier(instance);
    }
  }
}
