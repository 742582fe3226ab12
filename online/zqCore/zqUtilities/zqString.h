#pragma once
// A reference-shared string: one pointer to characters that follow a 12-byte header
// (reference count, length, capacity). Capacity is length + 1 rounded up to 64; copies share
// the buffer and a shared buffer is never written in place. Counts are plain: strings that
// share a buffer stay on one thread. Every empty string shares one static buffer, which is
// never counted nor freed.
#include <cstdint>

class zqString
{
public:
    // Longest text a buffer can hold (its allocation, capacity + 12, stays on 32 bits).
    static constexpr uint32_t kMaxLength = 0xFFFFFF00u;

    zqString();
    zqString(const char* text);
    // A buffer of that length with unset characters, for callers that fill it.
    explicit zqString(uint32_t length);
    zqString(const zqString& other);
    ~zqString();

    zqString& operator=(const zqString& other);
    zqString& operator=(const char* text);
    zqString& operator+=(const zqString& other);
    zqString& operator+=(const char* text);
    zqString& operator+=(char c);
    zqString operator+(const zqString& other) const;
    zqString operator+(const char* text) const;
    bool operator==(const zqString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const zqString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    const char* getBuffer() const { return m_chars; }
    char* getWritableBuffer() { return m_chars; }
    uint32_t getLength() const;
    uint32_t getCapacity() const;
    uint32_t getReferenceCount() const;
    bool isSharedEmpty() const;
    bool find(char c, uint32_t* index) const;
    zqString substring(uint32_t start, uint32_t end) const;
    bool hasCapacityFor(uint32_t n) const;

    // Capacity for a text of that length (length + 1 rounded up to 64); 0 when it does not fit.
    static uint64_t capacityFor(uint64_t length);

private:
    struct Header
    {
        uint32_t count;
        uint32_t length;
        uint32_t capacity;
    };
    Header* header() const;
    void release();
    void makeBuffer(uint32_t length);
    void append(const char* text, uint32_t n);

    char* m_chars;
};
