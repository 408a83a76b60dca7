#include "workflow/paddescription.h"

#include <iterator>

namespace workflow {

namespace {

// The form's own texts, as the pad shows them, and the words for what it shows without text.
constexpr const char* kFormTitle = "Pickup form";
constexpr const char* kNumberCaption = "Prescription Number:";
constexpr const char* kNameCaption = "Name:";
constexpr const char* kInsuranceCaption = "Insurance Provider:";
constexpr const char* kEasyOffCapsCaption = "Easy-Off Caps: ";
constexpr const char* kDeclineCounselingCaption = "Decline Counseling: ";
constexpr const char* kDisclaimerLines[] = {
    "This certifies that I have read the insurance disclaimer",
    "and agree to all the terms stated.  Please sign below:",
};
constexpr const char* kKeys[] = {"Clear key", "OK key"};
constexpr const char* kTicked = "ticked";
constexpr const char* kNotTicked = "not ticked";
constexpr const char* kSignatureBox = "Signature box";
constexpr const char* kSigned = "Signature box: Signed";
constexpr const char* kNotSigned = "Signature box: Not signed";
constexpr const char* kBlank = "Blank";

// A caption with the value drawn after it; an empty value leaves the caption alone, as on the pad.
std::string captioned(const char* caption, const std::string& value)
{
    return value.empty() ? std::string(caption) : caption + (" " + value);
}

} // namespace

void PadDescription::showForm()
{
    m_screen = Screen::Form;
    m_number.clear();
    m_name.clear();
    m_insurance.clear();
    m_easyOffCaps = false;
    m_declineCounseling = false;
}

void PadDescription::showValues(const std::string& number, const std::string& name, const std::string& insurance)
{
    m_number = number;
    m_name = name;
    m_insurance = insurance;
}

void PadDescription::markBox(Box box, bool ticked)
{
    (box == Box::EasyOffCaps ? m_easyOffCaps : m_declineCounseling) = ticked;
}

void PadDescription::setInk(Ink ink)
{
    m_ink = ink;
}

void PadDescription::showLines(std::vector<std::string> lines)
{
    m_screen = Screen::Lines;
    m_lines = std::move(lines);
}

void PadDescription::showBlank()
{
    m_screen = Screen::Blank;
}

void PadDescription::publish()
{
    std::string now = compose();
    if (now == m_published)
        return;
    m_published = std::move(now);
    if (m_listener)
        m_listener(m_published);
}

// One item a line: a screen reader pauses between them.
std::string PadDescription::compose() const
{
    std::vector<std::string> items;
    switch (m_screen) {
    case Screen::Blank:
        items = {kBlank};
        break;
    case Screen::Lines:
        items = m_lines;
        break;
    case Screen::Form:
        // Top to bottom, the left column before the logo at the right.
        items.emplace_back(kFormTitle);
        items.push_back(captioned(kNumberCaption, m_number));
        items.push_back(captioned(kNameCaption, m_name));
        items.push_back(captioned(kInsuranceCaption, m_insurance));
        items.emplace_back(kLogoWords);
        items.push_back(std::string(kEasyOffCapsCaption) + (m_easyOffCaps ? kTicked : kNotTicked));
        items.push_back(std::string(kDeclineCounselingCaption) + (m_declineCounseling ? kTicked : kNotTicked));
        items.insert(items.end(), std::begin(kDisclaimerLines), std::end(kDisclaimerLines));
        items.insert(items.end(), std::begin(kKeys), std::end(kKeys));
        items.emplace_back(m_ink == Ink::Some ? kSigned : m_ink == Ink::None ? kNotSigned : kSignatureBox);
        break;
    }
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += '\n';
        text += item;
    }
    return text;
}

} // namespace workflow
