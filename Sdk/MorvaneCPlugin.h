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
  MorvanePluginService_CreateMemoryBuffer = 38,
  MorvanePluginService_LogMessage = 45,

  MorvanePluginService_RegisterOnChangeCallback = 1003,
  MorvanePluginService_RegisterRestCallbackNoLock = 1004,

  MorvanePluginService_AnswerBuffer = 2000,
  MorvanePluginService_Redirect = 2002,
  MorvanePluginService_SendHttpStatusCode = 2003,
  MorvanePluginService_SendMethodNotAllowed = 2005,
  MorvanePluginService_SetHttpHeader = 2007,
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

  MorvanePluginService_WorklistGetDicomQuery = 7003
} MorvanePluginService;

struct _MorvanePluginContext_t;

typedef MorvanePluginErrorCode (*MorvanePluginInvokeService)(struct _MorvanePluginContext_t* context,
                                                           int32_t service,
                                                           const void* params);

/* Handed to MorvanePluginInitialize; valid for the whole life of the library. */
typedef struct _MorvanePluginContext_t
{
  void* hostHandle;               /* the host's own; never read by extensions */
  const char* morvaneVersion;     /* for instance "1.12.3" or "mainline" */
  void (*Free)(void* buffer);     /* releases anything the host allocated */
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
  int32_t method;                 /* MorvanePluginHttpMethod */
  uint32_t groupsCount;
  const char* const* groups;      /* capture groups of the route's regular expression */
  uint32_t getCount;
  const char* const* getKeys;     /* query arguments, percent-decoded */
  const char* const* getValues;
  const void* body;
  uint32_t bodySize;
  uint32_t headersCount;
  const char* const* headersKeys; /* names as the client sent them */
  const char* const* headersValues;
} MorvanePluginHttpRequest;

/* Opaque answer handle of one HTTP request. */
typedef struct _MorvanePluginRestOutput_t MorvanePluginRestOutput;

typedef MorvanePluginErrorCode (*MorvanePluginRestCallback)(MorvanePluginRestOutput* output,
                                                          const char* url,
                                                          const MorvanePluginHttpRequest* request);

typedef MorvanePluginErrorCode (*MorvanePluginOnChangeCallback)(MorvanePluginChangeType changeType,
                                                              MorvanePluginResourceType resourceType,
                                                              const char* resourceId);

/* Handles of the host's images, DICOM instances and worklist queries (opaque). */
typedef struct _MorvanePluginImage_t MorvanePluginImage;
typedef struct _MorvanePluginWorklistQuery_t MorvanePluginWorklistQuery;

/* Services 1, 2, 3 take the message (const char*) itself as the record. */

typedef struct /* 45 */
{
  const char* message;
  const char* plugin;
  const char* file;
  uint32_t line;
  uint32_t category;
  uint32_t level;                 /* MorvanePluginLogLevel */
} MorvanePluginLogMessage;

typedef struct /* 7 */
{
  const char* plugin;
  int32_t property;               /* MorvanePluginProperty */
  const char* value;
} MorvanePluginSetPluginProperty;

typedef struct /* 13 */
{
  char** result;
  const char* argument;           /* null for service 13 */
} MorvanePluginRetrieveDynamicString;

typedef struct /* 24 */
{
  char** result;
  const void* data;
  uint32_t size;
} MorvanePluginComputeHash;

typedef struct /* 30 */
{
  const char** result;            /* owned by the host, never released */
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
  uint32_t afterPlugins;          /* 1: routes of extensions answer too */
} MorvanePluginRestApiGetWithHeaders;

typedef struct /* 3016 */
{
  MorvanePluginMemoryBuffer* answerBody;
  MorvanePluginMemoryBuffer* answerHeaders;  /* may be null */
  uint16_t* httpStatus;                      /* may be null */
  uint32_t method;                           /* MorvanePluginHttpMethod */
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
  int32_t method;                 /* MorvanePluginHttpMethod */
  const char* url;
  const char* username;           /* null when empty */
  const char* password;           /* null when empty */
  const void* body;
  uint32_t bodySize;
} MorvanePluginCallHttpClient;

typedef struct /* 21 */
{
  char** result;
  const char* instanceId;         /* null when a buffer is given */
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

typedef struct /* 7003 */
{
  const MorvanePluginWorklistQuery* query;
  const void* unusedDicom;        /* null */
  uint32_t unusedSize;            /* 0 */
  const char* unusedAet;          /* null */
  MorvanePluginMemoryBuffer* target;
} MorvanePluginWorklistQueryOperation;

/* The extension's exported entry points. */
typedef int32_t (*MorvanePluginInitializeFunction)(MorvanePluginContext* context);
typedef void (*MorvanePluginFinalizeFunction)(void);
typedef const char* (*MorvanePluginGetNameFunction)(void);
typedef const char* (*MorvanePluginGetVersionFunction)(void);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, method) == 0, "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, groups) == 8, "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersCount) == 52, "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersKeys) == 56, "request layout");
static_assert(sizeof(void*) != 8 || offsetof(MorvanePluginHttpRequest, headersValues) == 64, "request layout");
static_assert(sizeof(void*) != 8 || sizeof(MorvanePluginContext) == 32, "four pointer-size members");
#endif
