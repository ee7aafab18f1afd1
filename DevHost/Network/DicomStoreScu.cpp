/*
 * Sends a batch of DICOM files over one association and reports the result file by file. The
 * constructor turns the file list into proposed presentation contexts and opens the association;
 * Send then picks an accepted context, converts the data set when its encoding differs, and waits
 * for the answer; Finish releases. Trouble with a single file comes back as text and leaves the
 * association open, whereas a failed exchange goes through ScuAssociation::Fail, which aborts and
 * throws, so no Send may follow it.
 */
#include "Network/DicomStoreScu.h"

#include "Network/ScuAssociation.h"

#include "Dicom/DicomCodecs.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <map>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Big endian counts as uncompressed too, so it gets no context of its own: such a file is
      // converted to one of the little endian syntaxes in Send.
      bool IsUncompressed(const std::string& syntax)
      {
        return syntax == UID_LittleEndianExplicitTransferSyntax ||
               syntax == UID_LittleEndianImplicitTransferSyntax ||
               syntax == UID_BigEndianExplicitTransferSyntax;
      }

      // The map and sets remove duplicates, so the number of contexts depends on distinct SOP
      // classes and compressed syntaxes, not on files. Ten files of one class, stored in two
      // compressed syntaxes and one uncompressed, give 2 + 1 = 3 contexts.
      std::vector<ProposedContext> ProposeContexts(const std::vector<StoreFile>& files)
      {
        std::map<std::string, std::set<std::string>> stored;  // SOP class -> compressed syntaxes
        for (const StoreFile& file : files)
        {
          std::set<std::string>& syntaxes = stored[file.sopClassUid];
          if (!file.transferSyntax.empty() && !IsUncompressed(file.transferSyntax))
          {
            syntaxes.insert(file.transferSyntax);
          }
        }
        std::vector<ProposedContext> contexts;
        for (const auto& sopClass : stored)
        {
          for (const std::string& syntax : sopClass.second)
          {
            // The peer accepts one transfer syntax per context, so each compressed syntax stands
            // alone; sharing a context would leave only one of them usable.
            contexts.push_back({sopClass.first, {syntax}});
          }
          contexts.push_back(
            {sopClass.first,
             {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax}});
        }
        return contexts;
      }
    }

    DicomStoreScu::DicomStoreScu(const std::string& callingAet, const RemoteModality& modality,
                                 unsigned int timeoutSeconds, const std::vector<StoreFile>& files,
                                 const std::string& moveOriginatorAet,
                                 unsigned int moveOriginatorId) :
      moveOriginatorAet_(moveOriginatorAet),
      moveOriginatorId_(moveOriginatorId)
    {
      // Send may have to decompress, and chooseRepresentation can do that only with the codecs
      // registered.
      EnsureDicomCodecsRegistered();
      association_.reset(new ScuAssociation("C-STORE", callingAet, modality, timeoutSeconds,
                                            ProposeContexts(files)));
    }

    // Defined here, where ScuAssociation is a complete type, because the header only
    // forward-declares it and unique_ptr must be able to delete it.
    DicomStoreScu::~DicomStoreScu() {}

    const std::string& DicomStoreScu::Describe() const
    {
      return association_->Describe();
    }

    void DicomStoreScu::Finish()
    {
      association_->Release();
    }

    std::string DicomStoreScu::Send(const StoreFile& file)
    {
      // An empty transferSyntax matches the first accepted context of the SOP class, whatever its
      // syntax.
      T_ASC_PresentationContextID context =
        association_->FindContext(file.sopClassUid, file.transferSyntax);
      if (context == 0)
      {
        // The peer chose one of the two syntaxes of the uncompressed context, so both are tried in
        // turn.
        context =
          association_->FindContext(file.sopClassUid, UID_LittleEndianExplicitTransferSyntax);
      }
      if (context == 0)
      {
        context =
          association_->FindContext(file.sopClassUid, UID_LittleEndianImplicitTransferSyntax);
      }
      if (context == 0)
      {
        return "the modality accepts no transfer syntax of " + file.sopClassUid +
               " that the instance can be sent in";
      }

      DcmFileFormat dicom;
      const OFCondition loaded = dicom.loadFile(file.path.c_str());
      if (loaded.bad())
      {
        return std::string("cannot read ") + file.path + ": " + loaded.text();
      }
      DcmDataset* dataset = dicom.getDataset();
      // The comparison uses the encoding found in the file, not file.transferSyntax, so a wrong or
      // empty value there still leads to a conversion when one is needed.
      const DcmXfer target(association_->GetTransferSyntax(context).c_str());
      if (target.getXfer() != dataset->getOriginalXfer())
      {
        if (dataset->chooseRepresentation(target.getXfer(), nullptr).bad() ||
            !dataset->canWriteXfer(target.getXfer()))
        {
          return std::string("the instance cannot be converted to ") + target.getXferName() +
                 ", the only transfer syntax the modality accepts for it";
        }
      }

      T_DIMSE_C_StoreRQ request;
      // Zeroed opts mean that no optional field is present; the move originator fields count only
      // once their flags are set below.
      memset(&request, 0, sizeof(request));
      request.MessageID = association_->NextMessageId();
      OFStandard::strlcpy(request.AffectedSOPClassUID, file.sopClassUid.c_str(),
                          sizeof(request.AffectedSOPClassUID));
      OFStandard::strlcpy(request.AffectedSOPInstanceUID, file.sopInstanceUid.c_str(),
                          sizeof(request.AffectedSOPInstanceUID));
      request.DataSetType = DIMSE_DATASET_PRESENT;
      request.Priority = DIMSE_PRIORITY_MEDIUM;
      if (!moveOriginatorAet_.empty())
      {
        request.opts = O_STORE_MOVEORIGINATORAETITLE | O_STORE_MOVEORIGINATORID;
        OFStandard::strlcpy(request.MoveOriginatorApplicationEntityTitle,
                            moveOriginatorAet_.c_str(),
                            sizeof(request.MoveOriginatorApplicationEntityTitle));
        request.MoveOriginatorID = static_cast<DIC_US>(moveOriginatorId_);
      }

      T_DIMSE_C_StoreRSP response;
      memset(&response, 0, sizeof(response));
      DcmDataset* statusDetail = nullptr;
      const OFCondition condition =
        DIMSE_storeUser(association_->Get(), context, &request, nullptr, dataset, nullptr, nullptr,
                        DIMSE_NONBLOCKING, association_->GetTimeout(), &response, &statusDetail);
      // The caller owns the status detail, so it is freed before Fail can throw; deleting null is
      // harmless.
      delete statusDetail;
      if (condition.bad())
      {
        association_->Fail(std::string("no answer to the C-STORE request of ") +
                           file.sopInstanceUid + ": " + condition.text());
      }
      const DIC_US status = response.DimseStatus;
      // Warnings are the statuses 0xb000 to 0xbfff: 0xb007 & 0xf000 gives 0xb000 and counts as
      // stored, while 0xa700 gives 0xa000 and is reported.
      if (status == STATUS_Success || (status & 0xf000) == 0xb000)
      {
        return "";
      }
      return "the modality answered the status " + FormatDimseStatus(status);
    }
  }
}
