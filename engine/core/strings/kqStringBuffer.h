#pragma once
// The engine's character buffer: a length, a capacity, the characters and the pool that
// owns them. Over caller storage (usually a kqStackStringBuf) it never allocates and cuts
// text at its capacity; with a pool it grows in steps of 256 characters. The text is
// always zero-terminated at its length.
#include <cstdarg>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

class kqMemoryPool;

class kqStringBuffer
{
public:
    static constexpr int kGrowStep = 256;
    // vsnprintf failures tolerated by one format call before it reports failure.
    static constexpr int kMaxFormatFailures = 4;

    // A growing buffer in the default pool, without storage until text arrives.
    kqStringBuffer();
    // Caller storage: never grows; capacity counts the terminator.
    kqStringBuffer(char* storage, int capacity);
    // Same capacity and pool, new storage; a copy of caller storage grows in the default pool.
    kqStringBuffer(const kqStringBuffer& other);
    kqStringBuffer& operator=(const kqStringBuffer& other);
    ~kqStringBuffer();

    // Owned storage from the pool (null: the default pool), capacity rounded up to 256.
    kqResult initWithPool(kqMemoryPool* pool, int capacity);

    void set(const char* text);
    void clear();
    void append(const char* text);
    void appendN(const char* text, int count);
    void appendChar(char c);
    void appendInt(int32_t value);
    // Four fractional digits, truncated (single-precision arithmetic): 1234.5 gives 1234.4999.
    void appendFloat(float value);
    void appendBool(bool value);
    void setChar(char c);
    void insert(int position, const char* text);
    void insertChar(int position, char c);
    // Returns the longest text the buffer can now hold.
    int reserve(int length);
    void resize(int length, char fill);
    void erase(int position, int count);
    void toLower(int start = 0, int count = -1);
    void toUpper(int start = 0, int count = -1);
    // After the characters were written directly.
    void updateLength();
    // Formats the whole text. Returns the new length; a buffer without pool that cannot
    // hold the text is left empty and returns its capacity; -1 (reported) when the C
    // library keeps failing to format.
    int format(int sizeHint, const char* format, ...) KQ_PRINTF_FORMAT(3, 4);
    int format(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    int vformat(int sizeHint, const char* format, va_list args) KQ_PRINTF_FORMAT(3, 0);
    void trimLeft();
    void trimRight();
    bool replaceAll(const char* text, const char* replacement, int start = 0, int count = -1);
    bool replaceAllNoCase(const char* text, const char* replacement, int start = 0, int count = -1);

    const char* c_str() const { return _characters ? _characters : ""; }
    operator const char*() const { return c_str(); }
    char* getCharacters() { return _characters; }
    int getLength() const { return _length; }
    int getCapacity() const { return _capacity; }
    bool isEmpty() const { return _length == 0; }
    bool canGrow() const { return _ownsStorage; }
    kqMemoryPool* getPool() const { return _pool; }

protected:
    // The growth rule: room for `needed` characters when the buffer owns its storage.
    void grow(int needed);
    void reallocateTo(int capacity);
    bool replace(const char* text, const char* replacement, int start, int count, bool noCase);

    int32_t _length = 0;
    int32_t _capacity = 0;
    char* _characters = nullptr;
    kqMemoryPool* _pool = nullptr;
    bool _ownsStorage = true;
};

// A buffer over N inline characters followed by one guard byte (0xFD); it never grows.
template <int N> class kqStackStringBuf : public kqStringBuffer
{
    static_assert(N > 0, "a stack buffer holds at least its terminator");

public:
    static constexpr unsigned char kGuard = 0xFD;

    kqStackStringBuf() : kqStringBuffer(_storage, N) {}
    explicit kqStackStringBuf(const char* text) : kqStringBuffer(_storage, N) { set(text); }
    kqStackStringBuf(const kqStackStringBuf& other) : kqStringBuffer(_storage, N) { set(other.c_str()); }
    kqStackStringBuf& operator=(const kqStackStringBuf& other)
    {
        if (this != &other)
            set(other.c_str());
        return *this;
    }
    kqStackStringBuf& operator=(const char* text)
    {
        set(text);
        return *this;
    }

    bool guardIntact() const { return _guard == kGuard; }

private:
    char _storage[N];
    unsigned char _guard = kGuard;
};

} // namespace Vyx::Core
