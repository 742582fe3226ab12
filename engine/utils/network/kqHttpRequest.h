#pragma once
// A small blocking HTTP/1.0 client: GET and POST (raw bodies or URL-encoded forms), the
// reply's status line and header lines read, the body dropped. Text holding a carriage
// return or a line feed never goes into a request; reply lines are capped in length and
// header lines in number.
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/containers/kqVector.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/utils/network/kqSocket.h"

namespace Vyx::Utils
{

class kqHttpRequest : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqHttpRequest, Core::kqObject)
public:
    static constexpr uint32_t kBufferSize = 1024;
    static constexpr int32_t kMaxLineLength = 1024;
    static constexpr int32_t kMaxHeaders = 64;

    // One header line: its name and its value.
    struct header
    {
        Core::kqStringRef _key;
        Core::kqStringRef _value;
    };
    class headerMetaField : public Core::kqCompoundMetaField
    {
        KQ_DECLARE_FIELD_KIND(headerMetaField, Core::kqCompoundMetaField)
    public:
        void userInstantiate(bool fromFile) override;
        void initKind() override;
        uint32_t getSize() const override { return sizeof(header); }
    };
    KQ_DECLARE_COMPOUND_ARRAY_KIND(headerArrayMetaField, headerMetaField, header)

    // The port requests connect to (80 unless changed; URLs carry no port).
    static void setPort(int port);
    static int getPort();

    kqResult addHeader(const char* name, const char* value);
    // 1 and the value of the first header of that name (any case), else 0.
    int32_t getHeader(const char* name, Core::kqStringRef* value) const;
    int32_t getHeaderCount() const { return _headers.size(); }

    kqResult get(const char* url);
    kqResult post(const char* url, const void* body, int32_t length);
    kqResult postBuffers(const char* url, const void* const* buffers, const int32_t* lengths, int32_t count);
    kqResult postForm(const char* url, const Core::kqStringRefList* names, const Core::kqStringRefList* values);

    kqResult open(const char* url);
    kqResult sendRequest(const char* method, const char* target);
    kqResult sendData(const void* bytes, int32_t length);
    kqResult sendString(const char* text);
    kqResult readResponse();
    kqResult read(void* destination, int32_t size, int32_t* count);
    kqResult readBuffered(void* destination, int32_t size, int32_t* count);
    void clearResponse();
    void close();

    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    void userReset(bool fromFile) override;

    // The form encoding: letters, digits and "-._~" kept, every other byte as %XX.
    static void urlEncode(const char* text, Core::kqStringRef* encoded);

    kqSocket* _socket;
    // Before a request the lines to send, after a reply the reply's lines. Its strings are
    // released here (userRelease, userReset): the vector field frees only the block.
    Core::kqVector<header> _headers;
    Core::kqStringRef _response;
    int32_t _responseCode;
    uint32_t _bufferLength;
    uint8_t _buffer[kBufferSize];

private:
    kqResult receiveStep(bool wait);
    kqResult readLine(char* line, int32_t size);
    kqResult checkRequest(const char* url) const;
};

} // namespace Vyx::Utils
