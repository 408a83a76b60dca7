#include "service/server.h"

// Apart from the server, so that a program that links the server with pages of its own (the
// tests) needs no broker.

namespace padservice {

namespace {

class BrokerLink : public PageLink {
public:
    explicit BrokerLink(std::unique_ptr<PageSession> session)
        : m_session(std::move(session))
    {
    }
    void text(std::string_view message) override { m_session->text(message); }
    void binary(std::string_view message) override { m_session->binary(message); }
    void gone() override { m_session->gone(); }
    bool greeted() const override { return m_session->greeted(); }

private:
    std::unique_ptr<PageSession> m_session;
};

} // namespace

PageOpener brokerPages(PadBroker& broker)
{
    return [&broker](PadBroker::Page page) { return std::make_unique<BrokerLink>(broker.open(std::move(page))); };
}

} // namespace padservice
