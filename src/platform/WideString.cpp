/*
 * Allocates, measures and frees length-prefixed UTF-16 strings and converts them to and from
 * QString. Callers hold a pointer just past the byte count, so SysFreeString and SysStringLen step
 * back four bytes to reach it. Both therefore need null or a pointer that these allocators
 * returned.
 */
#include "WideString.h"
#include <cstdlib>
#include <cstring>

extern "C" {

// For three characters the block takes 4 + 4 * 2 = 12 bytes and the count says 6, because the
// terminator is not counted.
WideString SysAllocStringLen(const char16_t* text, uint32_t length)
{
    // [uint32 byte count][chars...][0]; the pointer handed out points at the chars.
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * uint32_t(sizeof(char16_t));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(chars, text, size_t(length) * sizeof(char16_t));
    else
        std::memset(chars, 0, size_t(length) * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

WideString SysAllocString(const char16_t* text)
{
    if (!text)
        return nullptr;
    uint32_t n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(WideString s)
{
    if (s)
        std::free(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

uint32_t SysStringLen(const char16_t* s)
{
    if (!s)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - sizeof(uint32_t), sizeof bytes);
    return bytes / uint32_t(sizeof(char16_t));
}

}   // extern "C"

// Taking the stored length instead of searching for the terminator keeps zeros inside the text.
QString fromWideString(const char16_t* s) { return s ? QString::fromUtf16(s, SysStringLen(s)) : QString(); }

WideString toWideString(const QString& s)
{
    // An empty QString still gets a block of its own, with count 0, which the caller must free.
    return SysAllocStringLen(reinterpret_cast<const char16_t*>(s.utf16()), uint32_t(s.size()));
}
