/**
 * The host's C plugin interface, as seen from an extension.
 *
 * The host loads the extension's shared library, looks up the four exported entry points and
 * calls MorvanePluginInitialize with a context record. Every later exchange goes through the
 * context's service entry: the extension fills a plain parameter record and passes the record's
 * address together with a service number. Records are plain structures with their fields in the
 * order listed and natural alignment; strings are NUL-terminated.
 *
 * Ownership: memory the host returns in an out field (buffers, strings) belongs to the caller
 * once the service answered 0, and is given back through the context's release function.
 * Requests, capture groups and header arrays handed to a callback are owned by the host and are
 * valid only during that callback.
 */

#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 is success; any other value is one of the framework's error-code numbers. */
typedef int32_t MorvanePluginErrorCode;

enum
{
  MorvanePluginErrorCode_Success = 0,
  MorvanePluginErrorCode_InternalError = -1,
  MorvanePluginErrorCode_PluginEngine = 1,
  MorvanePluginErrorCode_NotImplemented = 2,
  MorvanePluginErrorCode_BadSequenceOfCalls = 6,
  MorvanePluginErrorCode_InexistentItem = 7,
  MorvanePluginErrorCode_UnknownResource = 17
};

typedef enum
{
  MorvanePluginHttpMethod_Get = 1,
  MorvanePluginHttpMethod_Post = 2,
  MorvanePluginHttpMethod_Put = 3,
  MorvanePluginHttpMethod_Delete = 4
} MorvanePluginHttpMethod;

/* The host reports changes of its archive to extensions; only "host has started" is relied on. */
typedef enum
{
  MorvanePluginChangeType_HostStarted = 10
} MorvanePluginChangeType;

/* Level of the resource a change is about; None for changes that concern the whole host. */
typedef enum
{
  MorvanePluginResourceType_Patient = 0,
  MorvanePluginResourceType_Study = 1,
  MorvanePluginResourceType_Series = 2,
  MorvanePluginResourceType_Instance = 3,
  MorvanePluginResourceType_None = 4
} MorvanePluginResourceType;

/* Property numbers of service 7. */
typedef enum
{
  MorvanePluginProperty_Description = 1,
  MorvanePluginProperty_RootUri = 2,
  MorvanePluginProperty_ExplorerScript = 3
} MorvanePluginProperty;

/* Levels and categories carried by service 45 (log with origin). */
typedef enum
{
  MorvanePluginLogLevel_Error = 0,
  MorvanePluginLogLevel_Warning = 1,
  MorvanePluginLogLevel_Info = 2,
  MorvanePluginLogLevel_Trace = 3
} MorvanePluginLogLevel;

typedef enum
{
  /* Services answered by the host; see the record structures below. */
  MorvanePluginService_LogInfo = 1,
  MorvanePluginService_LogWarning = 2,
  MorvanePluginService_LogError = 3,
  MorvanePluginService_SetPluginProperty = 7,
  MorvanePluginService_GetConfiguration = 13,
  MorvanePluginService_ReadFile = 15,
  MorvanePluginService_CallHttpClient = 18,
  MorvanePluginService_DicomBufferToJson = 21,
  MorvanePluginService_CreateDicom = 23,
  MorvanePluginService_ComputeSha1 = 24,
  MorvanePluginService_AutodetectMimeType = 30,
  MorvanePluginService_CallHttpClientFull = 27,
  MorvanePluginService_SetMetricsValue = 31,
  MorvanePluginService_ChunkedHttpClient = 34,
  MorvanePluginService_CreateMemoryBuffer = 38,
  MorvanePluginService_LogMessage = 45,

  MorvanePluginService_RegisterOnChangeCallback = 1003,
  MorvanePluginService_RegisterRestCallbackNoLock = 1004,
  MorvanePluginService_RegisterChunkedRestCallback = 1017,
  MorvanePluginService_RegisterStorageCommitmentScpCallback = 1018,
  MorvanePluginService_RegisterWebDavCollection = 1019,

  MorvanePluginService_AnswerBuffer = 2000,
  MorvanePluginService_Redirect = 2002,
  MorvanePluginService_SendHttpStatusCode = 2003,
  MorvanePluginService_SendMethodNotAllowed = 2005,
  MorvanePluginService_SetHttpHeader = 2007,
  MorvanePluginService_CompressAndAnswerImage = 2011,
  MorvanePluginService_SetHttpErrorDetails = 2013,

  MorvanePluginService_GetDicomForInstance = 3000,
  MorvanePluginService_RestApiGet = 3001,
  MorvanePluginService_RestApiPost = 3002,
  MorvanePluginService_RestApiDelete = 3003,
  MorvanePluginService_RestApiPut = 3004,
  MorvanePluginService_RestApiGetAfterPlugins = 3010,
  MorvanePluginService_RestApiPostAfterPlugins = 3011,
  MorvanePluginService_RestApiDeleteAfterPlugins = 3012,
  MorvanePluginService_RestApiPutAfterPlugins = 3013,
  MorvanePluginService_RestApiGetWithHeaders = 3015,
  MorvanePluginService_CallRestApi = 3016,

  /* DICOM instances: accessors share MorvanePluginDicomInstanceAccess. */
  MorvanePluginService_GetInstanceRemoteAet = 4000,
  MorvanePluginService_GetInstanceJson = 4003,
  MorvanePluginService_GetInstanceSimplifiedJson = 4004,
  MorvanePluginService_GetInstanceTransferSyntaxUid = 4008,
  MorvanePluginService_HasInstancePixelData = 4009,
  MorvanePluginService_CreateDicomInstance = 4010,
  MorvanePluginService_FreeDicomInstance = 4011,
  MorvanePluginService_GetInstanceRawFrame = 4013,
  MorvanePluginService_GetInstanceDecodedFrame = 4014,
  MorvanePluginService_TranscodeDicomInstance = 4015,
  MorvanePluginService_SerializeDicomInstance = 4016,

  /* Images: the getters share MorvanePluginImageAccess. */
  MorvanePluginService_GetImagePixelFormat = 6000,
  MorvanePluginService_GetImageWidth = 6001,
  MorvanePluginService_GetImageHeight = 6002,
  MorvanePluginService_GetImagePitch = 6003,
  MorvanePluginService_GetImageBuffer = 6004,
  MorvanePluginService_UncompressImage = 6005,
  MorvanePluginService_FreeImage = 6006,
  MorvanePluginService_CompressImage = 6007,
  MorvanePluginService_CreateImage = 6012,
  MorvanePluginService_CreateImageAccessor = 6013,
  MorvanePluginService_DecodeDicomImage = 6014,

  MorvanePluginService_WorklistIsMatch = 7002,
  MorvanePluginService_WorklistGetDicomQuery = 7003,
  MorvanePluginService_CreateFindMatcher = 7010,
  MorvanePluginService_FreeFindMatcher = 7011,
  MorvanePluginService_FindMatcherIsMatch = 7012,

  MorvanePluginService_GetPeers = 8000,
  MorvanePluginService_FreePeers = 8001,
  MorvanePluginService_GetPeersCount = 8003,
  MorvanePluginService_GetPeerName = 8004,
  MorvanePluginService_GetPeerUrl = 8005,
  MorvanePluginService_CallPeerApi = 8006,
  MorvanePluginService_GetPeerUserProperty = 8007,

  MorvanePluginService_CreateJob = 9000,
  MorvanePluginService_FreeJob = 9001,
  MorvanePluginService_SubmitJob = 9002
} MorvanePluginService;

struct _MorvanePluginContext_t;

typedef MorvanePluginErrorCode (*MorvanePluginInvokeService)(
  struct _MorvanePluginContext_t* context, int32_t service, const void* params);

/* Handed to MorvanePluginInitialize; valid for the whole life of the library. */
typedef struct _MorvanePluginContext_t
{
  void* hostHandle;           /* the host's own; never read by extensions */
  const char* morvaneVersion; /* for instance "1.12.3" or "mainline" */
  void (*Free)(void* buffer); /* releases anything the host allocated */
  MorvanePluginInvokeService InvokeService;
} MorvanePluginContext;

/* Host-allocated bytes; null data and size 0 when empty. */
typedef struct
{
  void* data;
  uint32_t size;
} MorvanePluginMemoryBuffer;

/* Host-owned, valid during a REST callback. */
typedef struct
{
  int32_t method; /* MorvanePluginHttpMethod */
  uint32_t groupsCount;
  const char* const* groups; /* capture groups of the route's regular expression */
  uint32_t getCount;
  const char* const* getKeys; /* query arguments, percent-decoded */
  const char* const* getValues;
  const void* body;
  uint32_t bodySize;
  uint32_t headersCount;
  const char* const* headersKeys; /* names as the client sent them */
  const char* const* headersValues;
} MorvanePluginHttpRequest;

/* Opaque answer handle of one HTTP request. */
typedef struct _MorvanePluginRestOutput_t MorvanePluginRestOutput;

typedef MorvanePluginErrorCode (*MorvanePluginRestCallback)(
  MorvanePluginRestOutput* output, const char* url, const MorvanePluginHttpRequest* request);

typedef MorvanePluginErrorCode (*MorvanePluginOnChangeCallback)(
  MorvanePluginChangeType changeType, MorvanePluginResourceType resourceType,
  const char* resourceId);

/* Handles of the host's objects (opaque): images, DICOM instances, worklist queries, find
   matchers, snapshots of the peer list, jobs not yet submitted, WebDAV collections and the
   readers of chunked request bodies. */
typedef struct _MorvanePluginImage_t MorvanePluginImage;
typedef struct _MorvanePluginDicomInstance_t MorvanePluginDicomInstance;
typedef struct _MorvanePluginWorklistQuery_t MorvanePluginWorklistQuery;
typedef struct _MorvanePluginFindMatcher_t MorvanePluginFindMatcher;
typedef struct _MorvanePluginPeers_t MorvanePluginPeers;
typedef struct _MorvanePluginJob_t MorvanePluginJob;
typedef struct _MorvanePluginWebDavCollection_t MorvanePluginWebDavCollection;
typedef struct _MorvanePluginServerChunkedRequestReader_t MorvanePluginServerChunkedRequestReader;

/* Services 1, 2, 3 take the message (const char*) itself as the record. */

typedef struct /* 45 */
{
  const char* message;
  const char* plugin;
  const char* file;
  uint32_t line;
  uint32_t category;
  uint32_t level; /* MorvanePluginLogLevel */
} MorvanePluginLogMessage;

typedef struct /* 7 */
{
  const char* plugin;
  int32_t property; /* MorvanePluginProperty */
  const char* value;
} MorvanePluginSetPluginProperty;

typedef struct /* 13 */
{
  char** result;
  const char* argument; /* null for service 13 */
} MorvanePluginRetrieveDynamicString;

typedef struct /* 24 */
{
  char** result;
  const void* data;
  uint32_t size;
} MorvanePluginComputeHash;

typedef struct /* 30 */
{
  const char** result; /* owned by the host, never released */
  const char* path;
} MorvanePluginRetrieveStaticString;

typedef struct /* 38 */
{
  MorvanePluginMemoryBuffer* target;
  uint32_t size;
} MorvanePluginCreateMemoryBuffer;

typedef struct /* 15 */
{
  MorvanePluginMemoryBuffer* target;
  const char* path;
} MorvanePluginReadFile;

typedef struct /* 1003 */
{
  MorvanePluginOnChangeCallback callback;
} MorvanePluginOnChangeCallbackRecord;

typedef struct /* 1004 */
{
  const char* pathRegularExpression;
  MorvanePluginRestCallback callback;
} MorvanePluginRestCallbackRecord;

typedef struct /* 2000 */
{
  MorvanePluginRestOutput* output;
  const void* answer;
  uint32_t answerSize;
  const char* mimeType;
} MorvanePluginAnswerBuffer;

typedef struct /* 2002 (target), 2005 (allowed methods) */
{
  MorvanePluginRestOutput* output;
  const char* argument;
} MorvanePluginOutputPlusArgument;

typedef struct /* 2003 */
{
  MorvanePluginRestOutput* output;
  uint16_t status;
} MorvanePluginSendHttpStatusCode;

typedef struct /* 2007 */
{
  MorvanePluginRestOutput* output;
  const char* key;
  const char* value;
} MorvanePluginSetHttpHeader;

typedef struct /* 2013 */
{
  MorvanePluginRestOutput* output;
  const char* details;
  uint8_t log;
} MorvanePluginSetHttpErrorDetails;

typedef struct /* 3000 (instance id), 3001 and 3010 (URI) */
{
  MorvanePluginMemoryBuffer* target;
  const char* uri;
} MorvanePluginRestApiGet;

typedef struct /* 3002, 3004, 3011, 3013 */
{
  MorvanePluginMemoryBuffer* target;
  const char* uri;
  const void* body;
  uint32_t bodySize;
} MorvanePluginRestApiPostPut;

/* Services 3003 and 3012 take the URI (const char*) itself as the record. */

typedef struct /* 3015 */
{
  MorvanePluginMemoryBuffer* target;
  const char* uri;
  uint32_t headersCount;
  const char* const* headersKeys;
  const char* const* headersValues;
  uint32_t afterPlugins; /* 1: routes of extensions answer too */
} MorvanePluginRestApiGetWithHeaders;

typedef struct /* 3016 */
{
  MorvanePluginMemoryBuffer* answerBody;
  MorvanePluginMemoryBuffer* answerHeaders; /* may be null */
  uint16_t* httpStatus;                     /* may be null */
  uint32_t method;                          /* MorvanePluginHttpMethod */
  const char* uri;
  uint32_t headersCount;
  const char* const* headersKeys;
  const char* const* headersValues;
  const void* body;
  uint32_t bodySize;
  uint8_t afterPlugins;
} MorvanePluginCallRestApi;

typedef struct /* 18 */
{
  MorvanePluginMemoryBuffer* target;
  int32_t method; /* MorvanePluginHttpMethod */
  const char* url;
  const char* username; /* null when empty */
  const char* password; /* null when empty */
  const void* body;
  uint32_t bodySize;
} MorvanePluginCallHttpClient;

typedef struct /* 21 */
{
  char** result;
  const char* instanceId; /* null when a buffer is given */
  const void* buffer;
  uint32_t size;
  uint32_t format;
  uint32_t flags;
  uint32_t maxStringLength;
} MorvanePluginDicomToJson;

typedef struct /* 23 */
{
  MorvanePluginMemoryBuffer* target;
  const char* json;
  const MorvanePluginImage* image;
  uint32_t flags;
} MorvanePluginCreateDicom;

typedef struct /* 7002 (match a dataset), 7003 (the query as a dataset) */
{
  const MorvanePluginWorklistQuery* query;
  const void* dicom;                 /* 7002: the candidate; 7003: null */
  uint32_t size;                     /* 7003: 0 */
  int32_t* isMatch;                  /* 7002: 0 or 1; 7003: null */
  MorvanePluginMemoryBuffer* target; /* 7003; 7002: null (reserved) */
} MorvanePluginWorklistQueryOperation;

/* ---- HTTP client of the host (27 buffered, 34 streamed) ----------------------------------- */

typedef struct /* 27 */
{
  MorvanePluginMemoryBuffer* answerBody;
  MorvanePluginMemoryBuffer* answerHeaders; /* a JSON object from header name to value */
  uint16_t* httpStatus;
  uint32_t method; /* MorvanePluginHttpMethod */
  const char* url;
  uint32_t headersCount;
  const char* const* headersKeys; /* null when there is no header */
  const char* const* headersValues;
  const void* body; /* null when empty */
  uint32_t bodySize;
  const char* username; /* null when empty, like every optional text */
  const char* password;
  uint32_t timeout; /* seconds; 0: the host's default */
  const char* certificateFile;
  const char* certificateKeyFile;
  const char* certificateKeyPassword;
  uint8_t pkcs11;
} MorvanePluginCallHttpClientFull;

/* Receiver of a streamed answer: the host calls these while the request runs. */
typedef MorvanePluginErrorCode (*MorvanePluginChunkedAnswerAddChunk)(void* answer, const void* data,
                                                                     uint32_t size);
typedef MorvanePluginErrorCode (*MorvanePluginChunkedAnswerAddHeader)(void* answer,
                                                                      const char* name,
                                                                      const char* value);

/* Producer of a streamed body. The host calls Next before reading each chunk (the first
   included) and stops once IsDone gives non-zero. */
typedef uint8_t (*MorvanePluginChunkedBodyIsDone)(void* body);
typedef const void* (*MorvanePluginChunkedBodyGetChunkData)(void* body);
typedef uint32_t (*MorvanePluginChunkedBodyGetChunkSize)(void* body);
typedef MorvanePluginErrorCode (*MorvanePluginChunkedBodyNext)(void* body);

typedef struct /* 34 */
{
  void* answer;
  MorvanePluginChunkedAnswerAddChunk answerAddChunk;
  MorvanePluginChunkedAnswerAddHeader answerAddHeader;
  uint16_t* httpStatus;
  uint32_t method;
  const char* url;
  uint32_t headersCount;
  const char* const* headersKeys;
  const char* const* headersValues;
  void* body;
  MorvanePluginChunkedBodyIsDone bodyIsDone;
  MorvanePluginChunkedBodyGetChunkData bodyChunkData;
  MorvanePluginChunkedBodyGetChunkSize bodyChunkSize;
  MorvanePluginChunkedBodyNext bodyNext;
  const char* username;
  const char* password;
  uint32_t timeout;
  const char* certificateFile;
  const char* certificateKeyFile;
  const char* certificateKeyPassword;
  uint8_t pkcs11;
} MorvanePluginChunkedHttpClient;

/* ---- Metrics (31) -------------------------------------------------------------------------- */

typedef enum
{
  MorvanePluginMetricsType_Default = 0, /* the last value wins */
  MorvanePluginMetricsType_Timer = 1    /* durations in milliseconds */
} MorvanePluginMetricsType;

typedef struct /* 31 */
{
  const char* name;
  float value;
  uint32_t type; /* MorvanePluginMetricsType */
} MorvanePluginSetMetricsValue;

/* ---- Jobs (9000 to 9002) ------------------------------------------------------------------- */

typedef enum
{
  MorvanePluginJobStepStatus_Success = 1,
  MorvanePluginJobStepStatus_Failure = 2,
  MorvanePluginJobStepStatus_Continue = 3
} MorvanePluginJobStepStatus;

typedef enum
{
  MorvanePluginJobStopReason_Success = 1,
  MorvanePluginJobStopReason_Paused = 2,
  MorvanePluginJobStopReason_Failure = 3,
  MorvanePluginJobStopReason_Canceled = 4
} MorvanePluginJobStopReason;

/* The job object is the extension's; the host calls these from its job threads, one call at a
   time per job, and Finalize once when it forgets the job. */
typedef void (*MorvanePluginJobFinalize)(void* job);
typedef float (*MorvanePluginJobGetProgress)(void* job);
typedef const char* (*MorvanePluginJobGetContent)(void* job);
typedef const char* (*MorvanePluginJobGetSerialized)(void* job); /* null: none */
typedef int32_t (*MorvanePluginJobStep)(void* job);              /* MorvanePluginJobStepStatus */
typedef MorvanePluginErrorCode (*MorvanePluginJobStop)(
  void* job, int32_t reason); /* MorvanePluginJobStopReason */
typedef MorvanePluginErrorCode (*MorvanePluginJobReset)(void* job);

typedef struct /* 9000 */
{
  MorvanePluginJob** target;
  void* job;
  MorvanePluginJobFinalize finalize;
  const char* type;
  MorvanePluginJobGetProgress getProgress;
  MorvanePluginJobGetContent getContent;
  MorvanePluginJobGetSerialized getSerialized;
  MorvanePluginJobStep step;
  MorvanePluginJobStop stop;
  MorvanePluginJobReset reset;
} MorvanePluginCreateJob;

typedef struct /* 9001 */
{
  MorvanePluginJob* job; /* a job that was never submitted; Finalize is called */
} MorvanePluginFreeJob;

typedef struct /* 9002 */
{
  char** resultId;       /* the job's identifier, released by the caller */
  MorvanePluginJob* job; /* the host's once submitted; a refused one the caller frees (9001) */
  int32_t priority;
} MorvanePluginSubmitJob;

/* ---- Peers (8000 to 8007) ------------------------------------------------------------------ */

typedef struct /* 8000 */
{
  MorvanePluginPeers** target;
} MorvanePluginGetPeers;

typedef struct /* 8001 */
{
  MorvanePluginPeers* peers;
} MorvanePluginFreePeers;

typedef struct /* 8003 */
{
  uint32_t* target;
  const MorvanePluginPeers* peers;
} MorvanePluginGetPeersCount;

typedef struct /* 8004 (name), 8005 (URL), 8007 (user property) */
{
  const char** target; /* owned by the snapshot, valid until it is freed */
  const MorvanePluginPeers* peers;
  uint32_t peerIndex;
  const char* userProperty; /* 8007 only */
} MorvanePluginGetPeerProperty;

typedef struct /* 8006 */
{
  MorvanePluginMemoryBuffer* answerBody;
  MorvanePluginMemoryBuffer* answerHeaders; /* null: not wanted */
  uint16_t* httpStatus;
  const MorvanePluginPeers* peers;
  uint32_t peerIndex;
  uint32_t method; /* MorvanePluginHttpMethod */
  const char* uri; /* appended to the peer's URL */
  uint32_t headersCount;
  const char* const* headersKeys;
  const char* const* headersValues;
  const void* body;
  uint32_t bodySize;
  uint32_t timeout;
} MorvanePluginCallPeerApi;

/* ---- Images (2011, 6000 to 6014) ----------------------------------------------------------- */

typedef enum
{
  MorvanePluginPixelFormat_Grayscale8 = 1,
  MorvanePluginPixelFormat_Grayscale16 = 2,
  MorvanePluginPixelFormat_SignedGrayscale16 = 3,
  MorvanePluginPixelFormat_RGB24 = 4,
  MorvanePluginPixelFormat_RGBA32 = 5,
  MorvanePluginPixelFormat_Unknown = 6
} MorvanePluginPixelFormat;

typedef enum
{
  MorvanePluginImageFormat_Png = 0,
  MorvanePluginImageFormat_Jpeg = 1
} MorvanePluginImageFormat;

typedef struct /* 6000 to 6004: each fills the out field of its kind */
{
  const MorvanePluginImage* image;
  uint32_t* resultUint32; /* 6000 pixel format, 6001 width, 6002 height, 6003 pitch */
  void** resultBuffer;    /* 6004 */
} MorvanePluginImageAccess;

typedef struct /* 6005 */
{
  MorvanePluginImage** target;
  const void* data;
  uint32_t size;
  uint32_t format; /* MorvanePluginImageFormat */
} MorvanePluginUncompressImage;

typedef struct /* 6006 */
{
  MorvanePluginImage* image;
} MorvanePluginFreeImage;

typedef struct /* 6007 */
{
  MorvanePluginMemoryBuffer* target;
  uint32_t imageFormat; /* MorvanePluginImageFormat */
  uint32_t pixelFormat; /* MorvanePluginPixelFormat */
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  const void* buffer;
  uint8_t quality; /* JPEG 1-100; 0 for PNG */
} MorvanePluginCompressImage;

typedef struct /* 2011 */
{
  MorvanePluginRestOutput* output;
  uint32_t imageFormat;
  uint32_t pixelFormat;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  const void* buffer;
  uint8_t quality;
} MorvanePluginCompressAndAnswerImage;

typedef struct /* 6012 */
{
  MorvanePluginImage** target;
  uint32_t pixelFormat;
  uint32_t width;
  uint32_t height;
} MorvanePluginCreateImage;

typedef struct /* 6013: the image reads and writes the caller's buffer, which must outlive it */
{
  MorvanePluginImage** target;
  uint32_t pixelFormat;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  void* buffer;
} MorvanePluginCreateImageAccessor;

typedef struct /* 6014 */
{
  MorvanePluginImage** target;
  const void* reserved1; /* null */
  const void* reserved2; /* null */
  const void* reserved3; /* null */
  const void* data;      /* a DICOM file */
  uint32_t size;
  uint32_t frameIndex;
} MorvanePluginDecodeDicomImage;

/* ---- DICOM instances (4000 to 4016) -------------------------------------------------------- */

typedef struct /* 4010 */
{
  MorvanePluginDicomInstance** target;
  const void* data;
  uint32_t size;
} MorvanePluginCreateDicomInstance;

typedef struct /* 4015 */
{
  MorvanePluginDicomInstance** target;
  const void* data;
  uint32_t size;
  const char* transferSyntax;
} MorvanePluginTranscodeDicomInstance;

typedef struct /* 4011 */
{
  MorvanePluginDicomInstance* instance;
} MorvanePluginFreeDicomInstance;

typedef struct /* 4000 to 4016 but 4010, 4011, 4015: each fills the out field of its kind */
{
  char** resultStringToFree; /* 4003, 4004: released by the caller */
  union
  {
    const char** resultString;               /* 4000, 4008: owned by the instance */
    MorvanePluginMemoryBuffer* resultBuffer; /* 4013, 4016: released by the caller */
  };
  union
  {
    int64_t* resultInteger;           /* 4009: 0 or 1 */
    MorvanePluginImage** resultImage; /* 4014: released by the caller */
  };
  const void* reserved; /* null */
  const MorvanePluginDicomInstance* instance;
  uint32_t frameIndex; /* 4013, 4014 */
} MorvanePluginDicomInstanceAccess;

/* ---- Worklist queries and find matchers (7002, 7003, 7010 to 7012) ------------------------- */

typedef struct /* 7010 */
{
  MorvanePluginFindMatcher** target;
  const void* query; /* a DICOM dataset of C-FIND query keys */
  uint32_t size;
} MorvanePluginCreateFindMatcher;

typedef struct /* 7011 */
{
  MorvanePluginFindMatcher* matcher;
} MorvanePluginFreeFindMatcher;

typedef struct /* 7012 */
{
  const MorvanePluginFindMatcher* matcher;
  const void* dicom;
  uint32_t size;
  int32_t* isMatch; /* 0 or 1 */
} MorvanePluginFindMatcherIsMatch;

/* ---- WebDAV collections (1019) ------------------------------------------------------------- */

typedef MorvanePluginErrorCode (*MorvanePluginWebDavAddFile)(
  MorvanePluginWebDavCollection* collection, const char* name, uint64_t size, const char* mimeType,
  const char* dateTime);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavAddFolder)(
  MorvanePluginWebDavCollection* collection, const char* name, const char* dateTime);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavRetrieveFile)(
  MorvanePluginWebDavCollection* collection, const void* data, uint64_t size, const char* mimeType,
  const char* dateTime);

/* A path is pathSize folder levels; payload is the pointer given at registration. The out flag
   of the store, create and delete operations is 1 when the operation was carried out. */
typedef MorvanePluginErrorCode (*MorvanePluginWebDavIsExistingFolderCallback)(
  uint8_t* isExisting, uint32_t pathSize, const char* const* pathItems, void* payload);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavListFolderCallback)(
  uint8_t* isExisting, MorvanePluginWebDavCollection* collection,
  MorvanePluginWebDavAddFile addFile, MorvanePluginWebDavAddFolder addFolder, uint32_t pathSize,
  const char* const* pathItems, void* payload);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavRetrieveFileCallback)(
  MorvanePluginWebDavCollection* collection, MorvanePluginWebDavRetrieveFile retrieveFile,
  uint32_t pathSize, const char* const* pathItems, void* payload);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavStoreFileCallback)(
  uint8_t* isDone, uint32_t pathSize, const char* const* pathItems, const void* data, uint64_t size,
  void* payload);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavCreateFolderCallback)(
  uint8_t* isDone, uint32_t pathSize, const char* const* pathItems, void* payload);
typedef MorvanePluginErrorCode (*MorvanePluginWebDavDeleteItemCallback)(
  uint8_t* isDone, uint32_t pathSize, const char* const* pathItems, void* payload);

typedef struct /* 1019 */
{
  const char* uri;
  MorvanePluginWebDavIsExistingFolderCallback isExistingFolder;
  MorvanePluginWebDavListFolderCallback listFolder;
  MorvanePluginWebDavRetrieveFileCallback retrieveFile;
  MorvanePluginWebDavStoreFileCallback storeFile;
  MorvanePluginWebDavCreateFolderCallback createFolder;
  MorvanePluginWebDavDeleteItemCallback deleteItem;
  void* payload;
} MorvanePluginRegisterWebDavCollection;

/* ---- Routes whose request body arrives in chunks (1017) ------------------------------------ */

/* Called once the headers are read; gives the reader of the body, or null to refuse it. */
typedef MorvanePluginErrorCode (*MorvanePluginChunkedReaderFactory)(
  MorvanePluginServerChunkedRequestReader** reader, const char* url,
  const MorvanePluginHttpRequest* request);
typedef MorvanePluginErrorCode (*MorvanePluginChunkedReaderAddChunk)(
  MorvanePluginServerChunkedRequestReader* reader, const void* data, uint32_t size);
typedef MorvanePluginErrorCode (*MorvanePluginChunkedReaderExecute)(
  MorvanePluginServerChunkedRequestReader* reader, MorvanePluginRestOutput* output);
typedef void (*MorvanePluginChunkedReaderFinalize)(MorvanePluginServerChunkedRequestReader* reader);

typedef struct /* 1017: GET and DELETE are plain callbacks, POST and PUT read their body in chunks */
{
  const char* pathRegularExpression;
  MorvanePluginRestCallback getHandler;
  MorvanePluginChunkedReaderFactory postHandler;
  MorvanePluginRestCallback deleteHandler;
  MorvanePluginChunkedReaderFactory putHandler;
  MorvanePluginChunkedReaderAddChunk addChunk;
  MorvanePluginChunkedReaderExecute execute;
  MorvanePluginChunkedReaderFinalize finalize;
} MorvanePluginChunkedRestCallbackRecord;

/* ---- Storage commitment (1018) ------------------------------------------------------------- */

typedef enum
{
  MorvanePluginStorageCommitmentFailureReason_Success = 0,
  MorvanePluginStorageCommitmentFailureReason_ProcessingFailure = 1,
  MorvanePluginStorageCommitmentFailureReason_NoSuchObjectInstance = 2,
  MorvanePluginStorageCommitmentFailureReason_ResourceLimitation = 3,
  MorvanePluginStorageCommitmentFailureReason_ReferencedSOPClassNotSupported = 4,
  MorvanePluginStorageCommitmentFailureReason_ClassInstanceConflict = 5,
  MorvanePluginStorageCommitmentFailureReason_DuplicateTransactionUID = 6
} MorvanePluginStorageCommitmentFailureReason;

typedef MorvanePluginErrorCode (*MorvanePluginStorageCommitmentFactory)(
  void** handler, const char* jobId, const char* transactionUid, const char* const* sopClassUids,
  const char* const* sopInstanceUids, uint32_t countInstances, const char* remoteAet,
  const char* calledAet);
typedef void (*MorvanePluginStorageCommitmentDestructor)(void* handler);
typedef MorvanePluginErrorCode (*MorvanePluginStorageCommitmentLookup)(int32_t* target,
                                                                       void* handler,
                                                                       const char* sopClassUid,
                                                                       const char* sopInstanceUid);

typedef struct /* 1018 */
{
  MorvanePluginStorageCommitmentFactory factory;
  MorvanePluginStorageCommitmentDestructor destructor;
  MorvanePluginStorageCommitmentLookup lookup;
} MorvanePluginRegisterStorageCommitmentScp;


/* The extension's exported entry points. */
typedef int32_t (*MorvanePluginInitializeFunction)(MorvanePluginContext* context);
typedef void (*MorvanePluginFinalizeFunction)(void);
typedef const char* (*MorvanePluginGetNameFunction)(void);
typedef const char* (*MorvanePluginGetVersionFunction)(void);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, method) == 0,
              "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, groups) == 8,
              "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersCount) == 52,
              "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersKeys) == 56,
              "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersValues) == 64,
              "request layout");
static_assert(sizeof(void*) != 8 || sizeof(MorvanePluginContext) == 32,
              "four pointer-size members");
#endif
