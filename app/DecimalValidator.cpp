#include "DecimalValidator.h"

#include <cmath>

#include <wx/textctrl.h>

bool DecimalValidator::Parse(const wxString& text, double& value)
{
    wxString number = text;
    number.Trim(true).Trim(false);
    if (number.empty())
        return false;
    const size_t commas = number.Freq(',');
    if (commas > 0)
    {
        if (commas > 1 || number.Find('.') != wxNOT_FOUND)
            return false;
        number.Replace(",", ".");
    }
    // The whole text must be the number (ToCDouble fails on anything left
    // over), and a finite one: "nan" and "inf" are words, not settings.
    double parsed = 0;
    if (!number.ToCDouble(&parsed) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool DecimalValidator::TransferFromWindow()
{
    if (!m_value)
        return true;
    wxTextEntry* const box = GetTextEntry();
    if (!box)
        return false;
    double value = 0;
    if (!Parse(box->GetValue(), value))
        return false;
    *m_value = value;
    return true;
}

bool DecimalValidator::IsCharOk(const wxString& val, int pos, wxChar ch) const
{
    // Either mark may start the decimals, once, in whichever locale.
    if (ch == '.' || ch == ',')
        return val.find_first_of(".,") == wxString::npos;
    if (ch < '0' || ch > '9')
        return false;
    // A digit: the text must still be a number, with at most the six
    // decimals the box shows.
    const wxString after = GetValueAfterInsertingChar(val, pos, ch);
    double value = 0;
    if (!Parse(after, value))
        return false;
    const size_t mark = after.find_first_of(".,");
    return mark == wxString::npos || after.length() - mark - 1 <= kDecimals;
}

wxString DecimalValidator::NormalizeString(const wxString& s) const
{
    double value = 0;
    return Parse(s, value) ? ToString(value) : s;
}
