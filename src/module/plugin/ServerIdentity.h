#pragma once

// The module's application server: the class identifier and name that the
// editor's connection asks for, and the second identity that the load
// publishes and the getServer exports answer.
namespace ServerIdentity {
inline constexpr char16_t kGuid[] = u"{14B17789-3B55-4642-B671-204E3665E5D5}";
inline constexpr char16_t kName[] = u"VNmPinde.VNmPindeDMR";
inline constexpr char16_t kGuidNet[] = u"{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}";
inline constexpr char16_t kNameNet[] = u"VNmPindeBD.VNmPinde";
inline constexpr char16_t kPublicKeyToken[] = u"9a41e0b7c38d25e6";
}   // namespace ServerIdentity
