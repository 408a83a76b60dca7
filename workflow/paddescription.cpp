#include "workflow/paddescription.h"

namespace workflow {

namespace {

// The form's own captions, as the pad shows them.
constexpr const char* kFormTitle = "Pickup form";
constexpr const char* kNoValues = "No values yet";
constexpr const char* kNumberCaption = "Prescription Number: ";
constexpr const char* kNameCaption = "Name: ";
constexpr const char* kInsuranceCaption = "Insurance Provider: ";
constexpr const char* kEasyOffCapsCaption = "Easy-Off Caps: ";
constexpr const char* kDeclineCounselingCaption = "Decline Counseling: ";
constexpr const char* kTicked = "ticked";
constexpr const char* kNotTicked = "not ticked";
constexpr const char* kSigned = "Signed";
constexpr const char* kNotSigned = "Not signed";
constexpr const char* kBlank = "Blank";

} // namespace

void PadDescription::showForm()
{
    m_screen = Screen::Form;
    m_valuesShown = false;
    m_easyOffCaps = false;
    m_declineCounseling = false;
    m_signed = false;
}

void PadDescription::showValues(const std::string& number, const std::string& name, const std::string& insurance)
{
    m_valuesShown = true;
    m_number = number;
    m_name = name;
    m_insurance = insurance;
}

void PadDescription::markBox(Box box, bool ticked)
{
    (box == Box::EasyOffCaps ? m_easyOffCaps : m_declineCounseling) = ticked;
}

void PadDescription::setSigned(bool inked)
{
    m_signed = inked;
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
        items.emplace_back(kFormTitle);
        if (m_valuesShown) {
            items.push_back(kNumberCaption + m_number);
            items.push_back(kNameCaption + m_name);
            items.push_back(kInsuranceCaption + m_insurance);
        } else {
            items.emplace_back(kNoValues);
        }
        items.push_back(std::string(kEasyOffCapsCaption) + (m_easyOffCaps ? kTicked : kNotTicked));
        items.push_back(std::string(kDeclineCounselingCaption) + (m_declineCounseling ? kTicked : kNotTicked));
        items.emplace_back(m_signed ? kSigned : kNotSigned);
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
