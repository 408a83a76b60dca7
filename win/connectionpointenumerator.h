#pragma once

// IEnumConnectionPoints over a connection point container's fixed points, in their order. The
// container's points live as long as the container, so the enumerator holds the container
// (owner), not the points.
//
// A COM interface implementation, so the system's COM headers come with it.

#include "win/comobject.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace win {

class ConnectionPointEnumerator final : public ComObject<ConnectionPointEnumerator, IEnumConnectionPoints> {
public:
    // EnumConnectionPoints' answer: *out a new enumerator at the first point (E_POINTER,
    // E_OUTOFMEMORY).
    static HRESULT make(IUnknown* owner, std::initializer_list<IConnectionPoint*> points, IEnumConnectionPoints** out);

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override;
    // S_OK when count points were skipped, S_FALSE when the end came first.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** clone) override;

private:
    friend ComObject;
    ConnectionPointEnumerator(IUnknown* owner, std::vector<IConnectionPoint*> points, std::size_t position);
    ~ConnectionPointEnumerator() = default;

    Microsoft::WRL::ComPtr<IUnknown> m_owner;
    std::vector<IConnectionPoint*> m_points;
    std::size_t m_position;
};

} // namespace win
