/*
 * Fills the error record of a failed Automation call, its two strings allocated for the receiver
 * to free.
 */
#include "win/comentry.h"

#include "win/variantconversion.h"

namespace win {

void fillExcepInfo(EXCEPINFO* error, std::wstring_view source, std::string_view description, HRESULT scode,
                   std::wstring_view fallbackDescription) noexcept
{
    if (!error)
        return;
    *error = EXCEPINFO{};
    std::wstring text;
    try {
        text = wtf8ToUtf16(description);
    } catch (...) {
        text.clear();
    }
    // A description that was empty from the start stays empty; the fallback stands in only for one
    // that could not be converted.
    const std::wstring_view said = text.empty() && !description.empty() ? fallbackDescription : std::wstring_view(text);
    error->bstrSource = SysAllocStringLen(source.data(), UINT(source.size()));
    error->bstrDescription = SysAllocStringLen(said.data(), UINT(said.size()));
    error->scode = scode;
}

} // namespace win
