/*
 * Answers C-STORE, C-FIND and C-MOVE requests from the archive. Each Handle fills a state struct
 * on its stack and gives it to a blocking DCMTK provider, which passes it back to a callback as a
 * void pointer. The store callback acts once, when the data set is complete. The find and move
 * callbacks prepare their work when responseCount is 1, then handle one answer or file per call:
 * DCMTK calls them again as long as they leave a pending status, and any other status ends the
 * exchange.
 */
#include "DicomServices/ArchiveCommandHandlers.h"

#include "DicomServices/ArchiveQuery.h"
#include "DicomServices/ArchiveStoreFiles.h"

#include "Dicom/ParsedDicomFile.h"
#include "Network/DicomStoreScu.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const std::vector<std::string> kQueryModels = {
        UID_FINDPatientRootQueryRetrieveInformationModel,
        UID_FINDStudyRootQueryRetrieveInformationModel};
      const std::vector<std::string> kMoveModels = {
        UID_MOVEPatientRootQueryRetrieveInformationModel,
        UID_MOVEStudyRootQueryRetrieveInformationModel};

      // The patient-root model alone has the patient level.
      bool IsLevelOfModel(ResourceLevel level, const char* model)
      {
        // Levels below the patient pass with either model, so only the patient level depends on
        // the UID. The UIDs of both commands are compared, which lets C-FIND and C-MOVE share this
        // test.
        return level != ResourceLevel_Patient ||
               std::string(model) == UID_FINDPatientRootQueryRetrieveInformationModel ||
               std::string(model) == UID_MOVEPatientRootQueryRetrieveInformationModel;
      }

      // ---- C-STORE ----

      struct StoreState
      {
        Archive* archive;
        // The syntax the data set arrived in, which goes into the meta header of the stored file.
        std::string transferSyntax;
        std::string callingAet;
      };

      // DCMTK also calls this to report progress while data arrives; only the final call has the
      // whole data set and sets the status of the response.
      void StoreReceived(void* data, T_DIMSE_StoreProgress* progress, T_DIMSE_C_StoreRQ* request,
                         char*, DcmDataset** dataset, T_DIMSE_C_StoreRSP* response, DcmDataset**)
      {
        if (progress->state != DIMSE_StoreEnd)
        {
          return;
        }
        StoreState& state = *static_cast<StoreState*>(data);
        if (dataset == nullptr || *dataset == nullptr)
        {
          response->DimseStatus = STATUS_STORE_Error_CannotUnderstand;
          return;
        }
        // Failures become statuses here, because an exception leaving the callback would unwind
        // through DCMTK before it has sent the response.
        try
        {
          // The file takes the received data set over (it keeps its transfer syntax).
          std::unique_ptr<DcmFileFormat> file(new DcmFileFormat(*dataset, OFFalse));
          *dataset = nullptr;
          DcmMetaInfo* meta = file->getMetaInfo();
          // A data set travels without a meta header, so the syntax it is encoded in and its
          // sender are recorded here, before the file is handed to the archive.
          meta->putAndInsertString(DCM_TransferSyntaxUID, state.transferSyntax.c_str());
          meta->putAndInsertString(DCM_SourceApplicationEntityTitle, state.callingAet.c_str());
          ParsedDicomFile parsed(std::move(file));
          // The UID announced in the command must be the one in the data set. GetText gives "" for
          // an absent UID, so a data set without one does not match an announced UID either.
          if (parsed.GetText(DCM_SOPInstanceUID) != request->AffectedSOPInstanceUID)
          {
            response->DimseStatus = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
            return;
          }
          state.archive->Store(parsed, false);
          response->DimseStatus = STATUS_Success;
        }
        catch (MorvaneException& e)
        {
          LOG(WARNING) << "C-STORE of " << request->AffectedSOPInstanceUID << " from "
                       << state.callingAet << " refused: " << e.GetDetails();
          // Only a bad file format is blamed on the data set; any other error is reported as a
          // lack of resources on this side.
          response->DimseStatus = (e.GetErrorCode() == ErrorCode_BadFileFormat)
                                    ? STATUS_STORE_Error_DataSetDoesNotMatchSOPClass
                                    : STATUS_STORE_Refused_OutOfResources;
        }
        catch (std::exception& e)
        {
          LOG(ERROR) << "C-STORE of " << request->AffectedSOPInstanceUID << " failed: " << e.what();
          response->DimseStatus = STATUS_STORE_Refused_OutOfResources;
        }
      }

      // Finds the transfer syntax agreed for the presentation context the command came in on. One
      // association can have several contexts, each with its own syntax, so the context ID
      // matters.
      std::string AcceptedTransferSyntax(const DicomCommandContext& context)
      {
        T_ASC_PresentationContext accepted;
        if (ASC_findAcceptedPresentationContext(context.association->params,
                                                context.presentationContext, &accepted)
              .good())
        {
          return accepted.acceptedTransferSyntax;
        }
        // Implicit little endian is the default transfer syntax of DICOM.
        return UID_LittleEndianImplicitTransferSyntax;
      }

      // ---- C-FIND ----

      struct FindState
      {
        Archive* archive;
        std::string ownAet;
        std::string callingAet;
        // Filled completely by the first call, then given away one per response. Answers left over
        // after a cancel are freed with the state.
        std::vector<std::unique_ptr<DcmDataset>> answers;
        size_t next = 0;
      };

      // Runs the query on the first call and then hands out one match per call. With two matches,
      // calls 1 and 2 answer pending and call 3 answers success; with none, call 1 answers success
      // at once.
      void AnswerFind(void* data, OFBool cancelled, T_DIMSE_C_FindRQ* request,
                      DcmDataset* identifier, int responseCount, T_DIMSE_C_FindRSP* response,
                      DcmDataset** answer, DcmDataset**)
      {
        FindState& state = *static_cast<FindState*>(data);
        *answer = nullptr;
        if (responseCount == 1)
        {
          ResourceLevel level;
          // The null test comes first because ReadQueryLevel takes a reference. `level` is read
          // only once ReadQueryLevel has succeeded.
          if (identifier == nullptr || !ReadQueryLevel(level, *identifier) ||
              !IsLevelOfModel(level, request->AffectedSOPClassUID))
          {
            response->DimseStatus = STATUS_FIND_Error_DataSetDoesNotMatchSOPClass;
            return;
          }
          try
          {
            AnswerArchiveQuery(state.answers, *state.archive, *identifier, state.ownAet);
          }
          catch (std::exception& e)
          {
            LOG(WARNING) << "C-FIND of " << state.callingAet << " cannot be answered: " << e.what();
            response->DimseStatus = STATUS_FIND_Failed_UnableToProcess;
            return;
          }
        }
        // Tested before the next match is taken, so nothing more is sent after a cancel.
        if (cancelled)
        {
          response->DimseStatus = STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest;
          return;
        }
        // release() passes the data set to DCMTK, which deletes it after sending; the vector keeps
        // an empty slot, and `next` moves past it.
        if (state.next < state.answers.size())
        {
          *answer = state.answers[state.next].release();
          state.next++;
          response->DimseStatus = STATUS_FIND_Pending_MatchesAreContinuing;
          return;
        }
        response->DimseStatus = STATUS_FIND_Success;
      }

      // ---- C-MOVE ----

      struct MoveState
      {
        const MoveCommandHandler* handler;
        Archive* archive;
        std::string ownAet;
        unsigned int timeoutSeconds;
        const ModalityByAet* destinations;
        std::string callingAet;
        // The files to send, in order; fixed after the first call.
        std::vector<StoreFile> files;
        // Stays null when no file matched, so it has to be tested before the final Finish.
        std::unique_ptr<DicomStoreScu> store;
        // Index of the next file to send. After each file sent or failed, completed + failed
        // equals `next`.
        size_t next = 0;
        unsigned int completed = 0;
        unsigned int failed = 0;
        // Joined by backslashes, the separator between the values of one DICOM element.
        std::string failedUids;
      };

      void SetCounts(T_DIMSE_C_MoveRSP* response, const MoveState& state, bool withRemaining)
      {
        // The bits in `opts` tell DCMTK which of the optional counters the response carries, so a
        // counter set without its bit would not be sent.
        response->opts = O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS |
                         O_MOVE_NUMBEROFFAILEDSUBOPERATIONS | O_MOVE_NUMBEROFWARNINGSUBOPERATIONS;
        response->NumberOfCompletedSubOperations = static_cast<DIC_US>(state.completed);
        response->NumberOfFailedSubOperations = static_cast<DIC_US>(state.failed);
        response->NumberOfWarningSubOperations = 0;
        if (withRemaining)
        {
          response->opts |= O_MOVE_NUMBEROFREMAININGSUBOPERATIONS;
          // With 5 files and 2 of them handled, `next` is 2 and 3 remain.
          response->NumberOfRemainingSubOperations =
            static_cast<DIC_US>(state.files.size() - state.next);
        }
      }

      // Resolves the destination, collects the files and opens the connection on the first call,
      // then sends one file per call. Going file by file lets DCMTK send a pending response, and
      // notice a cancel, between two files. With three files, calls 1 to 3 answer pending and call
      // 4 gives the final status.
      void AnswerMove(void* data, OFBool cancelled, T_DIMSE_C_MoveRQ* request,
                      DcmDataset* identifier, int responseCount, T_DIMSE_C_MoveRSP* response,
                      DcmDataset**, DcmDataset** responseIdentifiers)
      {
        MoveState& state = *static_cast<MoveState*>(data);
        *responseIdentifiers = nullptr;
        if (responseCount == 1)
        {
          RemoteModality destination;
          // The request names its destination by AE title only; the lookup fills in the modality
          // to connect to. It comes first, so an unknown destination costs no search of the
          // archive.
          if (!(*state.destinations)(destination, request->MoveDestination))
          {
            LOG(WARNING) << "C-MOVE of " << state.callingAet << " to the unknown destination "
                         << request->MoveDestination << " refused";
            response->DimseStatus = STATUS_MOVE_Refused_MoveDestinationUnknown;
            return;
          }
          ResourceLevel level;
          std::vector<std::string> ids, instanceIds;
          try
          {
            // Thrown so that a missing identifier takes the same path, log line and status as the
            // other refusals below.
            if (identifier == nullptr)
            {
              throw MorvaneException(ErrorCode_BadRequest, "no identifier", false);
            }
            FindMovedResources(ids, level, *state.archive, *identifier);
            // This can be tested only now, because FindMovedResources is what fills `level`.
            if (!IsLevelOfModel(level, request->AffectedSOPClassUID))
            {
              throw MorvaneException(ErrorCode_BadRequest,
                                     "the patient level is not in the study-root model", false);
            }
            CollectStoreFiles(state.files, instanceIds, *state.archive, ids);
          }
          catch (MorvaneException& e)
          {
            LOG(WARNING) << "C-MOVE of " << state.callingAet << " refused: " << e.GetDetails();
            response->DimseStatus = STATUS_MOVE_Error_DataSetDoesNotMatchSOPClass;
            return;
          }
          // No connection is made when nothing matched; the code then falls through to the end and
          // answers success with all counts at 0.
          if (!state.files.empty())
          {
            try
            {
              state.store.reset(new DicomStoreScu(state.ownAet, destination, state.timeoutSeconds,
                                                  state.files, state.callingAet,
                                                  request->MessageID));
            }
            catch (MorvaneException& e)
            {
              LOG(WARNING) << "C-MOVE of " << state.callingAet << ": " << e.GetDetails();
              response->DimseStatus = STATUS_MOVE_Refused_OutOfResourcesSubOperations;
              // Nothing can be sent, so every file counts as failed. The status is final, and
              // `store` is still null.
              state.failed = static_cast<unsigned int>(state.files.size());
              SetCounts(response, state, false);
              return;
            }
          }
        }

        // `store` is set whenever this is true: a first call with files either created it or
        // returned above.
        if (state.next < state.files.size() && !cancelled)
        {
          const StoreFile& file = state.files[state.next];
          std::string failure;
          try
          {
            // Send reports a failure as text, empty on success. An exception is turned into the
            // same text, so one bad file does not end the move.
            failure = state.store->Send(file);
          }
          catch (MorvaneException& e)
          {
            failure = e.GetDetails();
          }
          // Advanced on failure too: a file is tried once, and the loop always moves towards its
          // end.
          state.next++;
          if (failure.empty())
          {
            state.completed++;
          }
          else
          {
            LOG(WARNING) << "C-MOVE of " << state.callingAet << ": " << failure;
            state.failed++;
            state.failedUids += (state.failedUids.empty() ? "" : "\\") + file.sopInstanceUid;
          }
          response->DimseStatus = STATUS_Pending;
          SetCounts(response, state, true);
          return;
        }

        // An error from Finish is dropped, since the result of every file sent has been counted by
        // now.
        if (state.store)
        {
          try
          {
            state.store->Finish();
          }
          catch (MorvaneException&)
          {
          }
        }
        // Without a cancel this point is reached only when `next` is at the end, so notSent is 0.
        // After a cancel, unsent files are reported as remaining and not as failed: of 10 files
        // with 3 sent and 1 failed, the answer says 3 completed, 1 failed and 6 remaining.
        const unsigned int notSent = static_cast<unsigned int>(state.files.size() - state.next);
        state.failed += cancelled ? 0 : notSent;
        SetCounts(response, state, cancelled);
        if (cancelled)
        {
          response->DimseStatus = STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication;
        }
        else if (state.failed > 0)
        {
          // A single failed file is enough for the warning status, and the UIDs of the failed
          // files go with it.
          response->DimseStatus = STATUS_MOVE_Warning_SubOperationsCompleteOneOrMoreFailures;
          // Not freed here: DCMTK deletes the response identifiers once they are sent.
          DcmDataset* failedList = new DcmDataset;
          failedList->putAndInsertString(DCM_FailedSOPInstanceUIDList, state.failedUids.c_str());
          *responseIdentifiers = failedList;
        }
        else
        {
          response->DimseStatus = STATUS_MOVE_Success_SubOperationsCompleteNoFailures;
        }
      }
    }

    std::vector<std::string> StoreCommandHandler::GetAbstractSyntaxes() const
    {
      std::vector<std::string> syntaxes;
      for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; i++)
      {
        // The table is DCMTK's own list of storage classes, so the classes accepted follow the
        // DCMTK library in use.
        syntaxes.push_back(dcmAllStorageSOPClassUIDs[i]);
      }
      return syntaxes;
    }

    std::vector<std::string> StoreCommandHandler::GetTransferSyntaxes() const
    {
      // Compressed first: an instance proposed as stored is kept as stored.
      return {
        UID_JPEGProcess1TransferSyntax,         UID_JPEGProcess2_4TransferSyntax,
        UID_JPEGProcess14TransferSyntax,        UID_JPEGProcess14SV1TransferSyntax,
        UID_JPEGLSLosslessTransferSyntax,       UID_JPEGLSLossyTransferSyntax,
        UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax,
        UID_RLELosslessTransferSyntax,          UID_DeflatedExplicitVRLittleEndianTransferSyntax,
        UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
        UID_BigEndianExplicitTransferSyntax};
    }

    OFCondition StoreCommandHandler::Handle(const DicomCommandContext& context,
                                            T_DIMSE_Message& request)
    {
      StoreState state = {&archive_, AcceptedTransferSyntax(context), context.callingAet};
      DcmDataset* dataset = nullptr;
      // With no file name but a data set pointer, DCMTK receives the object in memory.
      // DIMSE_BLOCKING waits without limit, so the timeout of 0 has no effect.
      const OFCondition condition =
        DIMSE_storeProvider(context.association, context.presentationContext, &request.msg.CStoreRQ,
                            nullptr, OFTrue, &dataset, StoreReceived, &state, DIMSE_BLOCKING, 0);
      // StoreReceived sets the pointer to null when a file takes the data set over; only one that
      // was not taken over, as after a broken transfer, is freed here.
      delete dataset;
      return condition;
    }

    std::vector<std::string> FindCommandHandler::GetAbstractSyntaxes() const
    {
      return kQueryModels;
    }

    OFCondition FindCommandHandler::Handle(const DicomCommandContext& context,
                                           T_DIMSE_Message& request)
    {
      // A local is enough, because the provider returns only after the last callback. It also
      // keeps concurrent requests apart.
      FindState state;
      state.archive = &archive_;
      state.ownAet = ownAet_;
      state.callingAet = context.callingAet;
      return DIMSE_findProvider(context.association, context.presentationContext,
                                &request.msg.CFindRQ, AnswerFind, &state, DIMSE_BLOCKING, 0);
    }

    std::vector<std::string> MoveCommandHandler::GetAbstractSyntaxes() const
    {
      return kMoveModels;
    }

    OFCondition MoveCommandHandler::Handle(const DicomCommandContext& context,
                                           T_DIMSE_Message& request)
    {
      // Destroying the state on return also destroys the DicomStoreScu, whichever status ended the
      // move.
      MoveState state;
      state.handler = this;
      state.archive = &archive_;
      state.ownAet = ownAet_;
      state.timeoutSeconds = timeoutSeconds_;
      state.destinations = &destinations_;
      state.callingAet = context.callingAet;
      return DIMSE_moveProvider(context.association, context.presentationContext,
                                &request.msg.CMoveRQ, AnswerMove, &state, DIMSE_BLOCKING, 0);
    }
  }
}
