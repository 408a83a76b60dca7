#include "tests/support/recordingtarget.h"

#include "pad/padcontrol.h"

namespace testsupport {

using pad::PadControl;

pad::Result ScriptedTarget::invoke(int id, pad::InvokeKind kind, const pad::Args&)
{
    const bool answers = kind == pad::InvokeKind::Get || id == static_cast<int>(PadControl::Id::QueryKeyRegion);
    if (!answers)
        return std::nullopt;
    auto queued = m_script.find(id);
    if (queued != m_script.end() && !queued->second.empty()) {
        pad::Value value = std::move(queued->second.front());
        queued->second.pop_front();
        return value;
    }
    switch (static_cast<PadControl::Id>(id)) {
    case PadControl::Id::QueryKeyRegion:
    case PadControl::Id::InkCount:
        return pad::Value{std::int16_t{0}};
    case PadControl::Id::SignatureData:
        return pad::Value{std::string{}};
    default:
        return std::nullopt;
    }
}

} // namespace testsupport
