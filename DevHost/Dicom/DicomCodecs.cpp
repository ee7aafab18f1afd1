#include "Dicom/DicomCodecs.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#include <mutex>

namespace Morvane
{
  namespace DevHost
  {
    void EnsureDicomCodecsRegistered()
    {
      static std::once_flag once;
      std::call_once(once, []()
      {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
      });
    }
  }
}
