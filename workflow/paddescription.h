#pragma once

#include <functional>
#include <string>
#include <vector>

namespace workflow {

// What the pad shows, in words for those who cannot see it (the operator window gives it to a
// screen reader): every text and key of the screen, in the system's own words, and the pictures
// by what they read. It is made from what the workflow sent the pad, never read back from the
// device, so it holds for any pad behind the dispatch line: the workflow says which screen it
// put up, and what it knows of the ink (see Ink).
//
// Changes collect until publish(), which the workflow calls once the pad's screen is settled (at
// the end of a handler, and before every pause, while the customer looks at it): the listener
// hears each settled text once, only when it differs from the last one heard, never for an ink
// point.
class PadDescription {
public:
    using Listener = std::function<void(const std::string& text)>;

    enum class Box { EasyOffCaps, DeclineCounseling };

    // What the program knows of the ink in the signature box: none (the ink was cleared, or the
    // pad's count said none), some (its count or its readable text said so), or nothing, where
    // the pad's ink text cannot be read and the count has not been asked since the ink changed.
    // Only the first two are said: the description never claims a signature it cannot know.
    enum class Ink { Unknown, None, Some };

    // The logo, as its words read: the same mark on the form and on the summary.
    static constexpr const char* kLogoWords = "Brenlow PHARMACY logo";

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // The last text published; empty before the first.
    const std::string& text() const { return m_published; }

    // The pickup form as the pad stores it: no values, both boxes empty. The ink is left as it
    // was known: the form does not clear it.
    void showForm();
    // The three values drawn into the form (UTF-8, as the operator window gave them).
    void showValues(const std::string& number, const std::string& name, const std::string& insurance);
    void markBox(Box box, bool ticked);
    void setInk(Ink ink);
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
    Ink m_ink = Ink::Unknown;
    std::vector<std::string> m_lines;
    std::string m_published;
    Listener m_listener;
};

} // namespace workflow
