#include "Dicom/DicomCodecs.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Gives the codecs back at exit, before DCMTK's own globals go: left registered, they are
      // reported as leaked by the sanitizers.
      struct RegisteredCodecs
      {
        RegisteredCodecs()
        {
          DJDecoderRegistration::registerCodecs();
          DJLSDecoderRegistration::registerCodecs();
          DcmRLEDecoderRegistration::registerCodecs();
        }

        ~RegisteredCodecs()
        {
          DcmRLEDecoderRegistration::cleanup();
          DJLSDecoderRegistration::cleanup();
          DJDecoderRegistration::cleanup();
        }
      };
    }

    void EnsureDicomCodecsRegistered()
    {
      static RegisteredCodecs codecs;  // thread-safe initialization, once per process
    }
  }
}
