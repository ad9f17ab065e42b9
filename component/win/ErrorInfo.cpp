#include "component/win/ErrorInfo.h"

#include "component/win/WideText.h"

#include "PDFTessaro_h.h"

#include <wrl/client.h>

namespace tessaro::win {

namespace {

// The source a script's Err.Source shows: the class's version-independent name.
constexpr wchar_t kErrorSource[] = L"PDFTessaro.PDFTessaroCom";

} // namespace

HRESULT refuse(HRESULT status, std::string_view description) noexcept
{
    Microsoft::WRL::ComPtr<ICreateErrorInfo> made;
    if (FAILED(::CreateErrorInfo(made.GetAddressOf()))) return status;
    made->SetGUID(IID_IPDFTessaroCom2);
    // SetSource and SetDescription copy their texts.
    made->SetSource(const_cast<LPOLESTR>(kErrorSource));
    BSTR text = bstrFromUtf8(description);
    if (text) {
        made->SetDescription(text);
        ::SysFreeString(text);
    }
    Microsoft::WRL::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(made.As(&info))) ::SetErrorInfo(0, info.Get());
    return status;
}

} // namespace tessaro::win
