#pragma once

#include "Network/RemoteModality.h"

#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    class ScuAssociation;

    // One DICOM file to send, with what the negotiation needs to know of it.
    struct StoreFile
    {
      std::string path;
      std::string sopClassUid;
      std::string sopInstanceUid;
      std::string transferSyntax;
    };

    // C-STORE of many files over one association. For each SOP class it proposes the stored
    // transfer syntaxes (one context each) and an uncompressed context; a file is sent as stored
    // when the modality accepted that, and otherwise decompressed for the uncompressed context.
    // Not thread-safe.
    class DicomStoreScu
    {
    public:
      // Opens the association; throws MorvaneException(ErrorCode_NetworkProtocol) naming the
      // node and the reason. When `moveOriginatorAet` is given, the requests say that they are
      // the sub-operations of that node's C-MOVE (message `moveOriginatorId`).
      DicomStoreScu(const std::string& callingAet, const RemoteModality& modality,
                    unsigned int timeoutSeconds, const std::vector<StoreFile>& files,
                    const std::string& moveOriginatorAet = "", unsigned int moveOriginatorId = 0);
      ~DicomStoreScu();

      DicomStoreScu(const DicomStoreScu&) = delete;
      DicomStoreScu& operator=(const DicomStoreScu&) = delete;

      // Sends one file: "" when the modality stored it (success or warning), otherwise why not
      // (the status, no accepted context, a file that cannot be read or decompressed). Throws
      // as the constructor does when the association fails.
      std::string Send(const StoreFile& file);

      // Releases the association.
      void Finish();

      const std::string& Describe() const;

    private:
      std::unique_ptr<ScuAssociation> association_;
      std::string moveOriginatorAet_;
      unsigned int moveOriginatorId_;
    };
  }
}
