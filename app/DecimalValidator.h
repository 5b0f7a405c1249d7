#pragma once
// The number boxes' validator: the usual floating-point validator, which
// also takes a comma for the decimal mark when the text holds no point,
// whatever the locale, so that "11,8" is 11.8 and never 118.
#include <wx/string.h>
#include <wx/valnum.h>

class DecimalValidator : public wxFloatingPointValidator<double>
{
public:
    /// The decimals a box shows, and takes when typed.
    static constexpr unsigned kDecimals = 6;

    /// Shows `setting` with up to six decimals and no trailing zeros.
    explicit DecimalValidator(double* setting)
        : wxFloatingPointValidator<double>(kDecimals, setting, wxNUM_VAL_NO_TRAILING_ZEROES)
    {
    }

    wxObject* Clone() const override { return new DecimalValidator(*this); }

    /// The box's text into the setting; false, the setting unchanged, when
    /// the text is not a number.
    bool TransferFromWindow() override;

    /// A box's text as a number: a point is the decimal mark; without one, a
    /// single comma is. Surrounding blanks are ignored; anything else that is
    /// not part of the number (a second mark, grouping, a unit), and "nan"
    /// or "inf", makes it no number at all.
    static bool Parse(const wxString& text, double& value);

private:
    bool IsCharOk(const wxString& val, int pos, wxChar ch) const override;
    /// What a box shows once it loses the focus: its number in the usual
    /// form, or, when it holds no number, its text as it stands, so that
    /// nothing typed is wiped.
    wxString NormalizeString(const wxString& s) const override;
};
