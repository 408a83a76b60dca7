/*
 * Answers a pad call from a per-id queue first and then from a fixed default, so a test scripts
 * only the values it cares about.
 */
#include "tests/support/recordingtarget.h"

#include "pad/padcontract.h"

namespace testsupport {

using pad::dispatchId;
using pad::Operation;

pad::Result ScriptedTarget::invoke(int id, pad::InvokeKind kind, const pad::Args&)
{
    // One id can be both read and written, so a put must not use up an answer queued for a read.
    const bool answers = kind == pad::InvokeKind::Get || id == dispatchId(Operation::QueryKeyRegion);
    if (!answers)
        return std::nullopt;
    auto queued = m_script.find(id);
    if (queued != m_script.end() && !queued->second.empty()) {
        pad::Value value = std::move(queued->second.front());
        queued->second.pop_front();
        return value;
    }
    switch (id) {
    case dispatchId(Operation::QueryKeyRegion):
    case dispatchId(Operation::InkCount):
        return pad::Value{std::int16_t{0}};
    case dispatchId(Operation::SignatureData):
        return pad::Value{std::string{}};
    default:
        return std::nullopt;
    }
}

} // namespace testsupport
