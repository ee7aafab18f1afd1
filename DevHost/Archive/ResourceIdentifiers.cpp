#include "Archive/ResourceIdentifiers.h"

#include <boost/uuid/detail/sha1.hpp>

#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    std::string HashIdentifier(const std::string& text)
    {
      boost::uuids::detail::sha1 sha1;
      sha1.process_bytes(text.data(), text.size());
      boost::uuids::detail::sha1::digest_type digest;
      sha1.get_digest(digest);

      char buffer[48];
      snprintf(buffer, sizeof(buffer), "%08x-%08x-%08x-%08x-%08x",
               static_cast<unsigned int>(digest[0]), static_cast<unsigned int>(digest[1]),
               static_cast<unsigned int>(digest[2]), static_cast<unsigned int>(digest[3]),
               static_cast<unsigned int>(digest[4]));
      return buffer;
    }

    void ComputeResourceIdentifiers(ResourceIdentifiers& target, const DicomIdentifiers& source)
    {
      const std::string patient = source.patientId;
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
