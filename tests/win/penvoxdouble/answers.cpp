#include "tests/win/penvoxdouble/answers.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace penvoxdouble {

bool realVariant(const Answer& answer, VARIANT& out)
{
    if (!answer.real)
        return false;
    VariantInit(&out);
    V_VT(&out) = answer.vartype;
    switch (answer.vartype) {
    case VT_R4: V_R4(&out) = float(*answer.real); break;
    case VT_R8: V_R8(&out) = *answer.real; break;
    case VT_CY: V_CY(&out).int64 = std::llround(*answer.real * 10000.0); break;
    case VT_DECIMAL:
        if (FAILED(VarDecFromR8(*answer.real, &V_DECIMAL(&out))))
            V_VT(&out) = VT_EMPTY;
        else
            V_VT(&out) = VT_DECIMAL;   // VarDecFromR8 writes the whole VARIANT's space, its type included
        break;
    default: V_VT(&out) = VT_EMPTY; break;
    }
    return true;
}

std::string realAnswerText(const Answer& answer)
{
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", answer.real.value_or(0));
    return " -> VARTYPE" + std::to_string(answer.vartype) + ":" + number;
}

} // namespace penvoxdouble

extern "C" {

void PenvoxDoubleAnswerReal(int id, unsigned short vartype, double value)
{
    penvoxdouble::Answer answer{vartype, 0, {}, false};
    answer.real = value;
    penvoxdouble::state().answers[id].push_back(answer);
}

void PenvoxDoubleAnswerUnits(int id, const wchar_t* units, std::size_t count)
{
    penvoxdouble::state().answers[id].push_back(penvoxdouble::Answer{VT_BSTR, 0, std::wstring(units, count), false});
}

std::size_t PenvoxDoubleSignatureData(wchar_t* buffer, std::size_t capacity)
{
    const std::wstring& stored = penvoxdouble::state().signatureData;
    if (buffer)
        std::copy_n(stored.begin(), std::min(capacity, stored.size()), buffer);
    return stored.size();
}

}
