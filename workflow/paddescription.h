#pragma once

#include <functional>
#include <string>
#include <vector>

namespace workflow {

// What the pad shows, in words for those who cannot see it (the operator window gives it to a
// screen reader). It is made from what the workflow sent the pad, never read back from the
// device, so it holds for any pad behind the dispatch line: the workflow says which screen it
// put up, and whether the pad held ink as it last learned it (the ink cleared, the text read at
// a pen-up, the count asked at OK).
//
// Changes collect until publish(), which the workflow calls once the pad's screen is settled (at
// the end of a handler, and before every pause, while the customer looks at it): the listener
// hears each settled text once, only when it differs from the last one heard, never for an ink
// point.
class PadDescription {
public:
    using Listener = std::function<void(const std::string& text)>;

    enum class Box { EasyOffCaps, DeclineCounseling };

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // The last text published; empty before the first.
    const std::string& text() const { return m_published; }

    // The pickup form as the pad stores it: no values, both boxes empty, the signature box empty.
    void showForm();
    // The three values drawn into the form (UTF-8, as the operator window gave them).
    void showValues(const std::string& number, const std::string& name, const std::string& insurance);
    void markBox(Box box, bool ticked);
    void setSigned(bool inked);
    // Lines of text (and named pictures) drawn on a blank display, in drawing order.
    void showLines(std::vector<std::string> lines);
    void showBlank();

    void publish();

private:
    enum class Screen { Blank, Form, Lines };

    std::string compose() const;

    Screen m_screen = Screen::Blank;
    bool m_valuesShown = false;
    std::string m_number;
    std::string m_name;
    std::string m_insurance;
    bool m_easyOffCaps = false;
    bool m_declineCounseling = false;
    bool m_signed = false;
    std::vector<std::string> m_lines;
    std::string m_published;
    Listener m_listener;
};

} // namespace workflow
