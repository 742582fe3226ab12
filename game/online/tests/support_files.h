/*
 * Makes repeatable test content, hashes it and moves it to and from disk as whole byte vectors.
 */
#pragma once
// Bytes, files and their SHA-256 for the download tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <tomcrypt.h>

namespace onlinetest {

inline std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The i >> 8 term keeps 256-byte blocks from being identical, as i * 31 alone repeats every
    // 256 bytes: with seed 0, byte 0 is 0 and byte 256 is 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + seed + (i >> 8));
    return bytes;
}

inline std::vector<uint8_t> sha256Of(const std::vector<uint8_t>& bytes)
{
    hash_state state;
    std::vector<uint8_t> digest(32);
    sha256_init(&state);
    sha256_process(&state, bytes.data(), static_cast<unsigned long>(bytes.size()));
    sha256_done(&state, digest.data());
    return digest;
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace onlinetest
