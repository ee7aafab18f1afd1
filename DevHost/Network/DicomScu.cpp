/*
 * Sends C-FIND and C-MOVE requests to a remote modality and turns its answers into data sets or
 * counters. Each call opens an association for one SOP class, looks up the accepted context, sends
 * a single request and blocks until the final response. DCMTK reports the pending responses in
 * between through plain function pointers, so small structs passed as untyped data lead the
 * callbacks back to the caller's objects. Release is reached only after a successful answer; other
 * outcomes go through Fail.
 */
#include "Network/DicomScu.h"

#include "Network/ScuAssociation.h"

#include <dcmtk/dcmnet/diutil.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const std::vector<std::string> kUncompressed = {UID_LittleEndianExplicitTransferSyntax,
                                                      UID_LittleEndianImplicitTransferSyntax};

      struct FindAnswers
      {
        std::vector<std::unique_ptr<DcmDataset>>* answers;
      };

      // Called for each pending response. DCMTK deletes the identifier once the callback returns,
      // so the answer has to be a copy.
      void CollectFindAnswer(void* data, T_DIMSE_C_FindRQ*, int, T_DIMSE_C_FindRSP*,
                             DcmDataset* identifier)
      {
        if (identifier != nullptr)
        {
          static_cast<FindAnswers*>(data)->answers->emplace_back(new DcmDataset(*identifier));
        }
      }

      // Holds pointers to arguments of MoveOnModality, valid only while that call runs.
      struct MoveProgress
      {
        MoveCounts* counts;
        const std::function<void(const MoveCounts&)>* progress;
      };

      // The counters are optional in a response and opts tells which ones came. An absent one
      // keeps its former value: if the last pending response said 3 remaining and the final one
      // says nothing, remaining stays 3.
      void ReadCounts(MoveCounts& counts, const T_DIMSE_C_MoveRSP& response)
      {
        if (response.opts & O_MOVE_NUMBEROFREMAININGSUBOPERATIONS)
          counts.remaining = response.NumberOfRemainingSubOperations;
        if (response.opts & O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS)
          counts.completed = response.NumberOfCompletedSubOperations;
        if (response.opts & O_MOVE_NUMBEROFFAILEDSUBOPERATIONS)
          counts.failed = response.NumberOfFailedSubOperations;
        if (response.opts & O_MOVE_NUMBEROFWARNINGSUBOPERATIONS)
          counts.warning = response.NumberOfWarningSubOperations;
      }

      void ReportMoveProgress(void* data, T_DIMSE_C_MoveRQ*, int, T_DIMSE_C_MoveRSP* response)
      {
        MoveProgress& progress = *static_cast<MoveProgress*>(data);
        ReadCounts(*progress.counts, *response);
        // Calling an empty std::function would throw, so a caller that wants no progress can pass
        // one. The call is made on the thread that is waiting in MoveOnModality.
        if (*progress.progress)
        {
          (*progress.progress)(*progress.counts);
        }
      }

      std::string DescribeCounts(const MoveCounts& counts)
      {
        return std::to_string(counts.completed) + " completed, " + std::to_string(counts.failed) +
               " failed, " + std::to_string(counts.warning) + " with warnings, " +
               std::to_string(counts.remaining) + " remaining";
      }
    }

    // Answers are appended to what the vector already holds, and those received before a failure
    // stay in it.
    void FindOnModality(std::vector<std::unique_ptr<DcmDataset>>& answers,
                        const std::string& callingAet, const RemoteModality& modality,
                        unsigned int timeoutSeconds, const std::string& findSopClass,
                        DcmDataset& query)
    {
      ScuAssociation association("C-FIND", callingAet, modality, timeoutSeconds,
                                 {{findSopClass, kUncompressed}});
      const T_ASC_PresentationContextID context = association.FindContext(findSopClass);
      // Valid context ids start at 1, so 0 means that none was accepted. What follows relies on
      // Fail not returning.
      if (context == 0)
      {
        association.Fail("the modality does not accept the query model " + findSopClass);
      }

      T_DIMSE_C_FindRQ request;
      // These are C structs without constructors; clearing them gives the fields that are not set
      // below a defined value.
      memset(&request, 0, sizeof(request));
      request.MessageID = association.NextMessageId();
      // Cuts the text to the size of the field and always terminates it.
      OFStandard::strlcpy(request.AffectedSOPClassUID, findSopClass.c_str(),
                          sizeof(request.AffectedSOPClassUID));
      request.DataSetType = DIMSE_DATASET_PRESENT;
      request.Priority = DIMSE_PRIORITY_MEDIUM;

      FindAnswers collected = {&answers};
      int responses = 0;
      T_DIMSE_C_FindRSP response;
      memset(&response, 0, sizeof(response));
      DcmDataset* statusDetail = nullptr;
      const OFCondition condition = DIMSE_findUser(
        association.Get(), context, &request, &query, responses, CollectFindAnswer, &collected,
        DIMSE_NONBLOCKING, association.GetTimeout(), &response, &statusDetail);
      // Freed before the checks, because Fail would leave the function without reaching a later
      // delete.
      delete statusDetail;
      if (condition.bad())
      {
        association.Fail(std::string("no answer to the C-FIND request: ") + condition.text());
      }
      // Whatever final status is not success counts as a failure, even when answers were
      // collected.
      if (response.DimseStatus != STATUS_FIND_Success)
      {
        association.Fail("the modality answered the status " +
                         FormatDimseStatus(response.DimseStatus));
      }
      association.Release();
    }

    void MoveOnModality(MoveCounts& counts, const std::string& callingAet,
                        const RemoteModality& modality, unsigned int timeoutSeconds,
                        const std::string& moveSopClass, DcmDataset& identifier,
                        const std::string& destinationAet,
                        const std::function<void(const MoveCounts&)>& progress)
    {
      // Needed because ReadCounts leaves absent counters alone; numbers of an earlier move would
      // otherwise survive.
      counts = MoveCounts();
      ScuAssociation association("C-MOVE", callingAet, modality, timeoutSeconds,
                                 {{moveSopClass, kUncompressed}});
      const T_ASC_PresentationContextID context = association.FindContext(moveSopClass);
      if (context == 0)
      {
        association.Fail("the modality does not accept the retrieve model " + moveSopClass);
      }

      T_DIMSE_C_MoveRQ request;
      memset(&request, 0, sizeof(request));
      request.MessageID = association.NextMessageId();
      OFStandard::strlcpy(request.AffectedSOPClassUID, moveSopClass.c_str(),
                          sizeof(request.AffectedSOPClassUID));
      // The modality sends the objects to this title over an association of its own, so none of
      // them arrive on this one and no sub-operation callback is given below.
      OFStandard::strlcpy(request.MoveDestination, destinationAet.c_str(),
                          sizeof(request.MoveDestination));
      request.DataSetType = DIMSE_DATASET_PRESENT;
      request.Priority = DIMSE_PRIORITY_MEDIUM;

      MoveProgress state = {&counts, &progress};
      T_DIMSE_C_MoveRSP response;
      memset(&response, 0, sizeof(response));
      DcmDataset* statusDetail = nullptr;
      DcmDataset* responseIdentifiers = nullptr;
      // The timeout bounds the silence between two responses: a long move keeps sending pending
      // ones.
      const OFCondition condition =
        DIMSE_moveUser(association.Get(), context, &request, &identifier, ReportMoveProgress,
                       &state, DIMSE_NONBLOCKING, association.GetTimeout(), nullptr, nullptr,
                       nullptr, &response, &statusDetail, &responseIdentifiers);
      delete statusDetail;
      delete responseIdentifiers;
      if (condition.bad())
      {
        association.Fail(std::string("no answer to the C-MOVE request: ") + condition.text());
      }
      // DCMTK hands only pending responses to the callback, so the counters of the final one are
      // read here, without a progress call.
      ReadCounts(counts, response);
      if (response.DimseStatus == STATUS_MOVE_Refused_MoveDestinationUnknown)
      {
        association.Fail("the modality does not know the destination " + destinationAet +
                         " (status " + FormatDimseStatus(response.DimseStatus) + ")");
      }
      // A success status does not hide failed objects: status 0 with 9 completed and 1 failed ends
      // in Fail. The counters stay with the caller in that case too.
      if (response.DimseStatus != STATUS_MOVE_Success || counts.failed > 0)
      {
        association.Fail("the modality answered the status " +
                         FormatDimseStatus(response.DimseStatus) + " (" + DescribeCounts(counts) +
                         ")");
      }
      association.Release();
    }
  }
}
