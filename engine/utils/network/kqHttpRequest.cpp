/*
 * Sends one HTTP/1.0 request over a kqSocket and reads the reply's head through a 1024-byte
 * buffer. get and the post methods check the request, then open, send, read and close in that
 * order; a caller who wants the body makes the same calls but uses read before close. receiveStep
 * is where bytes enter the buffer, and readLine and readBuffered take them from its front.
 * _headers serves both directions: readResponse replaces the lines sent with those received, so
 * clearResponse belongs before the next request, or the old lines go out again.
 */
#include "engine/utils/network/kqHttpRequest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{
// One port for every request in the process; open reads it, so a change counts from the next
// connection on.
std::atomic<int> gPort{80};
constexpr int32_t kChunk = 256;

// The buffered count, which a file may set beyond the buffer, cut to what the buffer holds.
uint32_t& boundedLength(uint32_t& length)
{
    if (length > kqHttpRequest::kBufferSize)
        length = kqHttpRequest::kBufferSize;
    return length;
}
} // namespace

using Header = kqHttpRequest::header;

KQ_IMPLEMENT_NAMED_FIELD_KIND(kqHttpRequest::headerMetaField, "headerMetaField")
KQ_NO_FIELDS(kqHttpRequest::headerMetaField)
KQ_IMPLEMENT_NAMED_FIELD_KIND(kqHttpRequest::headerArrayMetaField, "headerArrayMetaField")
KQ_COMPOUND_ARRAY_KIND_ROWS(kqHttpRequest::headerArrayMetaField)

void kqHttpRequest::headerMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    if (_fieldList.count == 0)
    {
        addMember(kqNewMetaField<kqStringMetaField>(getMemoryPool()), "_key", int32_t(offsetof(Header, _key)));
        addMember(kqNewMetaField<kqStringMetaField>(getMemoryPool()), "_value", int32_t(offsetof(Header, _value)));
    }
}

void kqHttpRequest::headerMetaField::userInstantiate(bool fromFile)
{
    kqCompoundMetaField::userInstantiate(fromFile);
    initKind();
}

static_assert(sizeof(kqVector<Header>) == sizeof(kqVectorValue), "the header vector is a vector field's value");

KQ_IMPLEMENT_CLASS(kqHttpRequest)
KQ_FIELDS(kqHttpRequest)
{
    r.ensure(&kqSocket::getClassMetaSafe);
    KQ_FIELD(_socket).construct(true).reconstruct(true);
    // Copies never share the strings of the lines: a copy starts without any.
    KQ_FIELD_AS(_headers, kqVectorMetaField)
        .elements<kqHttpRequest::headerMetaField>()
        .copy(kCopyByReset)
        .reset(kResetByNoReset); // userReset lets the lines go
    KQ_FIELD(_response);
    KQ_FIELD(_responseCode); // -1 (none read) is set by a full reset, not stored as a default
    KQ_FIELD(_bufferLength);
    KQ_FIELD(_buffer);
}

void kqHttpRequest::userInstantiate(bool)
{
    _headers.storage.setAlignment(alignof(Header));
}

void kqHttpRequest::userRelease()
{
    _headers.setCount(0);
}

void kqHttpRequest::userReset(bool full)
{
    _headers.setCount(0);
    if (full)
        _responseCode = -1; // a request made or reset anew has read no status
}

void kqHttpRequest::setPort(int port)
{
    gPort.store(port);
}

int kqHttpRequest::getPort()
{
    return gPort.load();
}

// Lines add up: a name given twice is sent twice, and getHeader finds the first. An empty value is
// accepted; a colon in the name is not, as the first colon ends the name.
kqResult kqHttpRequest::addHeader(const char* name, const char* value)
{
    if (!name || !*name || !value || kqHasLineBreak(name) || kqHasLineBreak(value) || strchr(name, ':'))
        return kFailure;
    return _headers.append(Header{kqStringRef(name), kqStringRef(value)});
}

int32_t kqHttpRequest::getHeader(const char* name, kqStringRef* value) const
{
    if (!name)
        return 0;
    for (const Header& h : _headers)
        if (h._key.c_str() && strcasecmp(h._key.c_str(), name) == 0)
        {
            if (value)
                *value = h._value;
            return 1;
        }
    return 0;
}

void kqHttpRequest::urlEncode(const char* text, kqStringRef* encoded)
{
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c)
    {
        unsigned char b = static_cast<unsigned char>(*c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || strchr("-._~", b))
            out += char(b);
        else
        {
            char hex[4];
            // b is unsigned, so a byte over 127 still gives two digits: a space becomes "%20", the
            // byte 0xE9 "%E9". Percent sign, two digits and the NUL fill the four places.
            snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        }
    }
    *encoded = kqStringRef(out.c_str());
}

kqResult kqHttpRequest::checkRequest(const char* url) const
{
    // Nothing of the request may end a line early: a break would inject header lines.
    if (!url || kqHasLineBreak(url))
        return kFailure;
    // addHeader refuses such lines already, but _headers is public and a registered field, so
    // lines can get in without it.
    for (const Header& h : _headers)
        if (kqHasLineBreak(h._key.c_str()) || kqHasLineBreak(h._value.c_str()))
            return kFailure;
    return kSuccess;
}

kqResult kqHttpRequest::open(const char* url)
{
    if (!url || strncmp(url, "http://", 7) != 0 || !_socket)
        return kFailure;
    const char* host = url + 7;
    const char* slash = strchr(host, '/');
    if (!slash || slash == host)
        return kFailure;
    std::string name(host, size_t(slash - host));
    _bufferLength = 0;
    // connect refuses while the socket is connected, so an earlier connection goes first. The
    // bytes it left in the buffer were dropped above, or they would be read as the new reply.
    _socket->close();
    return _socket->connect(name.c_str(), gPort.load());
}

void kqHttpRequest::close()
{
    if (_socket)
        _socket->close();
    _bufferLength = 0;
}

// Makes one receive at most, and only into the free end of the buffer. Success means that bytes
// are buffered or the connection still stands, not that something new came in.
kqResult kqHttpRequest::receiveStep(bool wait)
{
    if (!_socket)
        return kFailure;
    bool readable = wait ? _socket->waitReadable() : _socket->isReadable();
    if (readable && _socket->_connected && _bufferLength < kBufferSize)
    {
        int32_t got = _socket->receive(_buffer + _bufferLength, int32_t(kBufferSize - _bufferLength));
        if (got < 0)
            return kFailure;
        if (got == 0)
            _socket->close(); // the peer is done
        _bufferLength += uint32_t(got);
    }
    else if (wait && !readable)
    {
        return _bufferLength ? kSuccess : kFailure; // the time-out passed without data
    }
    return _bufferLength == 0 && !_socket->_connected ? kFailure : kSuccess;
}

// Goes out in pieces of 256 bytes at most: 600 bytes as 256, 256 and 88. After each piece, what
// the peer has sent is taken into the buffer without waiting, as far as there is room, since a
// peer may answer before it has read everything.
kqResult kqHttpRequest::sendData(const void* bytes, int32_t length)
{
    if (!_socket || !_socket->_connected)
        return kFailure;
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (length > 0)
    {
        int32_t chunk = length < kChunk ? length : kChunk;
        if (_socket->sendAll(at, chunk) != kSuccess)
            return kFailure;
        at += chunk;
        length -= chunk;
        if (_bufferLength < kBufferSize && receiveStep(false) != kSuccess && !_socket->_connected)
            return kFailure;
    }
    return kSuccess;
}

kqResult kqHttpRequest::sendString(const char* text)
{
    return text ? sendData(text, int32_t(strlen(text))) : kFailure;
}

kqResult kqHttpRequest::sendRequest(const char* method, const char* target)
{
    if (!method || kqHasLineBreak(method) || checkRequest(target) != kSuccess)
        return kFailure;
    std::string head = std::string(method) + " " + target + " HTTP/1.0\r\n";
    for (const Header& h : _headers)
        head += std::string(h._key.c_str() ? h._key.c_str() : "") + ": " + (h._value.c_str() ? h._value.c_str() : "") +
                "\r\n";
    head += "\r\n";
    return sendData(head.data(), int32_t(head.size()));
}

// Takes one line byte by byte and cuts off its end, be it "\n", "\r\n" or a lone "\r"; an empty
// line gives "". On failure the text in line may lack its terminator and must not be used.
kqResult kqHttpRequest::readLine(char* line, int32_t size)
{
    int32_t length = 0;
    for (;;)
    {
        if (boundedLength(_bufferLength) == 0 && receiveStep(true) != kSuccess)
            return kFailure;
        if (_bufferLength == 0)
            return kFailure;
        uint8_t next = _buffer[0];
        bool done = false;
        // A line ended by a lone carriage return is whole before the next byte is looked at:
        // that byte may already be the body's.
        if (length && line[length - 1] == '\r' && next != '\n')
            break;
        if (next == 0)
        {
            // A NUL ends no line of a head: the reply is damaged, and nothing after it is
            // read (taken as the head's end, it would drop the headers that follow).
            close();
            return kFailure;
        }
        if (length + 1 >= size)
            return kFailure; // longer than any reply line may be
        line[length++] = char(next);
        // The count falls before the move, so it is the number of bytes behind the one taken: of 5
        // buffered, 4 move down.
        memmove(_buffer, _buffer + 1, --_bufferLength);
        done = next == '\n';
        if (done)
            break;
    }
    line[length] = '\0';
    if (length && line[length - 1] == '\n')
        line[--length] = '\0';
    if (length && line[length - 1] == '\r')
        line[--length] = '\0';
    return kSuccess;
}

void kqHttpRequest::clearResponse()
{
    _response = kqStringRef();
    _responseCode = -1;
    _headers.setCount(0);
}

// Reads the status line and the header lines up to the empty line; body bytes that came along stay
// in the buffer for read. A failure midway keeps what was read so far, so check the result before
// relying on _responseCode.
kqResult kqHttpRequest::readResponse()
{
    clearResponse();
    char line[kMaxLineLength + 2];
    if (readLine(line, int32_t(sizeof line)) != kSuccess)
        return kFailure;
    _response = kqStringRef(line);
    char code[16] = "";
    // The first word is skipped and the second kept: "HTTP/1.0 200 OK" gives "200". The width of
    // 15 leaves room for the NUL in code.
    if (sscanf(line, "%*s %15s", code) != 1)
        return kFailure;
    // A code below 0 would read as "none read" (-1), one beyond 32 bits as any number.
    const long long value = strtoll(code, nullptr, 10);
    if (value < 0 || value > INT32_MAX)
        return kFailure;
    _responseCode = int32_t(value);
    for (;;)
    {
        if (readLine(line, int32_t(sizeof line)) != kSuccess)
            return kFailure;
        if (line[0] == '\0' || line[0] == '\r' || line[0] == '\n')
            return kSuccess;
        // A line that starts with a blank carries on the value before it: "X: a" and then " b"
        // give "a b". The length limit holds for the joined value, so a run of such lines cannot
        // make it grow without end.
        if (line[0] == ' ' || line[0] == '\t')
        {
            if (_headers.size() == 0)
                return kFailure;
            Header& last = _headers[_headers.size() - 1];
            std::string value = std::string(last._value.c_str() ? last._value.c_str() : "") + line;
            if (value.size() > size_t(kMaxLineLength))
                return kFailure;
            last._value = kqStringRef(value.c_str());
            continue;
        }
        char* colon = strchr(line, ':');
        if (!colon || getHeaderCount() >= kMaxHeaders)
            return kFailure;
        *colon = '\0';
        const char* value = colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        if (_headers.append(Header{kqStringRef(line), kqStringRef(value)}) != kSuccess)
            return kFailure;
    }
}

kqResult kqHttpRequest::readBuffered(void* destination, int32_t size, int32_t* count)
{
    // The test cuts _bufferLength to the buffer's size before the last operand reads it. With 10
    // buffered and a size of 4, 4 are copied and 6 move to the front.
    int32_t n = size < int32_t(boundedLength(_bufferLength)) ? size : int32_t(_bufferLength);
    if (n < 0 || !destination)
        n = 0;
    if (n)
    {
        memcpy(destination, _buffer, size_t(n));
        memmove(_buffer, _buffer + n, _bufferLength - uint32_t(n));
        _bufferLength -= uint32_t(n);
    }
    if (count)
        *count = n;
    return kSuccess;
}

// Waits only when the buffer is empty, so it may give fewer bytes than asked for, and a long body
// takes repeated calls. Failure stands for the end of the connection, a time-out and an error
// alike.
kqResult kqHttpRequest::read(void* destination, int32_t size, int32_t* count)
{
    if (_bufferLength == 0 && receiveStep(true) != kSuccess)
    {
        if (count)
            *count = 0;
        return kFailure;
    }
    return readBuffered(destination, size, count);
}

kqResult kqHttpRequest::postBuffers(const char* url, const void* const* buffers, const int32_t* lengths,
                                    int32_t count)
{
    if (count < 0 || (count > 0 && (!buffers || !lengths)))
        return kFailure;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (lengths[i] < 0 || (lengths[i] > 0 && !buffers[i]))
            return kFailure;
        total += lengths[i];
    }
    // Tested before addHeader, so a refused URL leaves no Content-Length line behind.
    if (checkRequest(url) != kSuccess)
        return kFailure;
    char number[24];
    snprintf(number, sizeof number, "%lld", static_cast<long long>(total));
    if (addHeader("Content-Length", number) != kSuccess)
        return kFailure;
    kqResult result = open(url);
    if (result == kSuccess)
        result = sendRequest("POST", url);
    for (int32_t i = 0; result == kSuccess && i < count; ++i)
        result = sendData(buffers[i], lengths[i]);
    if (result == kSuccess)
        result = readResponse();
    close();
    return result;
}

kqResult kqHttpRequest::post(const char* url, const void* body, int32_t length)
{
    return postBuffers(url, &body, &length, 1);
}

// Joins the pairs at equal places: "a b" with "c&d" gives "a%20b=c%26d". Encoding each part keeps
// an "&" or "=" inside a value from being read as a separator.
kqResult kqHttpRequest::postForm(const char* url, const kqStringRefList* names, const kqStringRefList* values)
{
    if (!names || !values || names->getCount() != values->getCount())
        return kFailure;
    std::string body;
    for (int32_t i = 0; i < names->getCount(); ++i)
    {
        kqStringRef name, value;
        urlEncode((*names)[i].c_str(), &name);
        urlEncode((*values)[i].c_str(), &value);
        if (i)
            body += "&";
        body += std::string(name.c_str() ? name.c_str() : "") + "=" + (value.c_str() ? value.c_str() : "");
    }
    if (addHeader("Content-Type", "application/x-www-form-urlencoded") != kSuccess)
        return kFailure;
    return post(url, body.data(), int32_t(body.size()));
}

kqResult kqHttpRequest::get(const char* url)
{
    if (checkRequest(url) != kSuccess)
        return kFailure;
    kqResult result = open(url);
    if (result == kSuccess)
        result = sendRequest("GET", url);
    if (result == kSuccess)
        result = readResponse();
    close();
    return result;
}

} // namespace Vyx::Utils
