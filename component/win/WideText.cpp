#include "component/win/WideText.h"

namespace tessaro::win {

std::optional<std::string> utf8FromBstr(BSTR text)
{
    if (!text) return std::nullopt;
    const int size = static_cast<int>(::SysStringLen(text));
    if (size == 0) return std::string();
    // A lone surrogate becomes U+FFFD: such a name cannot be spelt in UTF-8
    // and no file the caller meant has it.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
    return out;
}

BSTR bstrFromUtf8(std::string_view text)
{
    if (text.empty()) return ::SysAllocStringLen(L"", 0);
    const int size = static_cast<int>(text.size());
    // Bytes that are not UTF-8 (a name from an old list) become U+FFFD
    // rather than vanishing from the message.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return ::SysAllocStringLen(L"", 0);
    BSTR out = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (out) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out, n);
    return out;
}

} // namespace tessaro::win
