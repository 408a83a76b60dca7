#include "files/utf16.h"

#include "files/utf16forms.h"

namespace unicode {

std::u16string wtf8ToUnits(std::string_view text)
{
    return forms::decoded<char16_t>(text, forms::Form::Wtf8);
}

std::string unitsToWtf8(std::u16string_view units)
{
    return forms::encoded(units, forms::Form::Wtf8);
}

} // namespace unicode
