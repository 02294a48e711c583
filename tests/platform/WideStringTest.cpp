/*
 * Checks the memory layout and the null rules of length-prefixed strings. Each string allocated
 * here is released with SysFreeString by the test that made it.
 */
#include "WideString.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(WideString, LengthPrefixedAndZeroTerminated)
{
    const QString text = QStringLiteral("Indemnización");
    WideString w = toWideString(text);
    uint32_t bytes = 0;
    // The byte count sits in the four bytes before the pointer and leaves out the terminator: 13
    // characters give 26.
    std::memcpy(&bytes, reinterpret_cast<const char*>(w) - 4, 4);
    EXPECT_EQ(bytes, uint32_t(text.size() * 2));
    EXPECT_EQ(SysStringLen(w), uint32_t(text.size()));
    EXPECT_EQ(w[text.size()], u'\0');
    EXPECT_EQ(fromWideString(w), text);
    SysFreeString(w);
}

TEST(WideString, NullIsTheEmptyTextAndEmbeddedZerosSurvive)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(fromWideString(nullptr).isEmpty());
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);

    const char16_t raw[] = {u'a', 0, u'b'};
    // The length is passed explicitly, as a search for the terminator would stop after the first
    // character.
    WideString w = SysAllocStringLen(raw, 3);
    EXPECT_EQ(fromWideString(w), QString::fromUtf16(raw, 3));
    SysFreeString(w);

    // Unlike a null source, an empty text gets a real allocation of length 0, which must be freed
    // too.
    WideString z = SysAllocString(u"");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(SysStringLen(z), 0u);
    SysFreeString(z);
}
