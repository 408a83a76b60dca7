#include "win/connectionpointenumerator.h"

#include <algorithm>
#include <new>
#include <utility>

namespace win {

namespace {

// A new enumerator into *out; nothing thrown leaves the COM method that asked.
template <class Make>
HRESULT handOut(IEnumConnectionPoints** out, Make make)
{
    if (!out)
        return E_POINTER;
    try {
        *out = make();
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT ConnectionPointEnumerator::make(IUnknown* owner, std::initializer_list<IConnectionPoint*> points, IEnumConnectionPoints** out)
{
    return handOut(out, [&] { return new ConnectionPointEnumerator(owner, points, 0); });
}

ConnectionPointEnumerator::ConnectionPointEnumerator(IUnknown* owner, std::vector<IConnectionPoint*> points, std::size_t position)
    : m_owner(owner)
    , m_points(std::move(points))
    , m_position(position)
{
}

HRESULT STDMETHODCALLTYPE ConnectionPointEnumerator::Next(ULONG count, IConnectionPoint** points, ULONG* fetched)
{
    if (!points || (count > 1 && !fetched))
        return E_POINTER;
    ULONG given = 0;
    while (given < count && m_position < m_points.size()) {
        points[given] = m_points[m_position++];
        points[given]->AddRef();
        ++given;
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ConnectionPointEnumerator::Skip(ULONG count)
{
    const std::size_t skipped = std::min<std::size_t>(count, m_points.size() - m_position);
    m_position += skipped;
    return skipped == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ConnectionPointEnumerator::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPointEnumerator::Clone(IEnumConnectionPoints** clone)
{
    return handOut(clone, [this] { return new ConnectionPointEnumerator(m_owner.Get(), m_points, m_position); });
}

} // namespace win
