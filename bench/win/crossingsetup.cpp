#include "bench/win/crossingsetup.h"

#include "win/variantconversion.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace crossingsetup {

std::optional<long> crossingsFrom(int argc, char** argv, const char* program)
{
    char* end = nullptr;
    const long crossings = argc > 1 ? std::strtol(argv[1], &end, 10) : 100000;
    if (argc > 2 || crossings <= 0 || (end && *end != '\0')) {
        std::fprintf(stderr, "usage: %s [CROSSINGS]\n", program);
        return std::nullopt;
    }
    return crossings;
}

std::unique_ptr<win::ComDispatchTarget> adapterFor(const std::string& progId)
{
    return std::make_unique<win::ComDispatchTarget>(progId, [](std::int32_t) -> void* { return nullptr; },
                                                    [](const std::string& message) {
                                                        std::fprintf(stderr, "%s\n", message.c_str());
                                                        std::exit(1);
                                                    });
}

struct RawCommand109::Call {
    IDispatch* control = nullptr;
    VARIANT argument;
    DISPPARAMS params{&argument, nullptr, 1, 0};
};

RawCommand109::RawCommand109(const std::string& progId)
    : m_call(std::make_unique<Call>())
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(win::utf8ToUtf16(progId).c_str(), &clsid))
        || FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&m_call->control))))
        throw std::runtime_error("cannot create " + progId + " for the raw Invoke loop");
    VariantInit(&m_call->argument);
    V_VT(&m_call->argument) = VT_I2;
    V_I2(&m_call->argument) = 1;
}

RawCommand109::~RawCommand109()
{
    m_call->control->Release();
}

void RawCommand109::send()
{
    m_call->control->Invoke(109, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &m_call->params, nullptr, nullptr, nullptr);
}

} // namespace crossingsetup
