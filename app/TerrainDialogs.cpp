// The questions of File > Export Contours... and File > Export Relief...
#include "TerrainDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DecimalValidator.h"
#include "files/FormatNumber.h"

namespace
{
// Builds two forms from starting values and turns the answers back into settings. Row lays out
// each number box, and Framed puts the area above the form and the buttons below it. On OK, the
// handler fills a fresh local set, checking the typed numbers through Number. Only when every
// check passes does it replace the stored settings, mark the dialog accepted and end it; otherwise
// a message appears and the stored settings stay as they were.
wxString Text(double value)
{
    return wxString::FromUTF8(ShortestText(value));
}

// A row of the form: its label, its box and its unit.
wxTextCtrl* Row(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, const wxString& value,
                const wxString& unit)
{
    // Each call fills exactly three cells, so the grid must have three columns for the rows to
    // line up.
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    wxTextCtrl* box = new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxSize(110, -1));
    grid->Add(box, 0, wxEXPAND);
    grid->Add(new wxStaticText(parent, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL);
    return box;
}

// The number in `box`, within [low, high]; otherwise `problem` says why.
bool Number(wxTextCtrl* box, const wxString& name, double low, double high, double& value, wxString& problem)
{
    // The range test is negated rather than written as two "outside" tests, so a NaN, which fails
    // every comparison, is refused as well. Both limits are themselves accepted.
    if (!DecimalValidator::Parse(box->GetValue(), value) || !(value >= low && value <= high))
    {
        problem = wxString::Format("%s must be a number from %s to %s.", name, Text(low), Text(high));
        // Focus and selection go to the refused box, so that typing replaces its text.
        box->SetFocus();
        box->SelectAll();
        return false;
    }
    return true;
}

// The returned column owns `form`, and the dialog owns the column once SetSizerAndFit is called.
wxSizer* Framed(wxDialog* dialog, const wxString& area, wxSizer* form)
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(dialog, wxID_ANY, "Over " + area + ":"), 0, wxALL, 10);
    column->Add(form, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    column->Add(dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    return column;
}
}

ContourDialog::ContourDialog(wxWindow* parent, const wxString& area, const ContourLevels& start)
    : wxDialog(parent, wxID_ANY, "Export Contours"), m_levels(start)
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 6, 8);
    m_interval = Row(this, grid, "Interval:", Text(start.interval), "m");
    m_base = Row(this, grid, "Base level:", Text(start.base), "m");
    m_index = Row(this, grid, "Index line every:", wxString::Format("%d", start.index), "levels (0: none)");
    SetSizerAndFit(Framed(this, area, grid));
    // OnOK does not skip the event, so wxDialog's own OK handling cannot close the dialog over a
    // bad box.
    Bind(wxEVT_BUTTON, &ContourDialog::OnOK, this, wxID_OK);
    m_interval->SetFocus();
}

void ContourDialog::OnOK(wxCommandEvent&)
{
    ContourLevels levels;
    double index = 0;
    wxString problem;
    // The tests stop at the first failure, so `problem` speaks of one box. The whole-number test
    // comes last, when `index` is known to lie in 0 to 1000 and the cast is in range: 2.5 casts to
    // 2, differs, and the comma expression sets the message and yields true.
    if (!Number(m_interval, "The interval", 0.001, 10000, levels.interval, problem) ||
        !Number(m_base, "The base level", -20000, 20000, levels.base, problem) ||
        !Number(m_index, "Index line every", 0, 1000, index, problem) ||
        (index != static_cast<int>(index) && (problem = "Index line every must be a whole number.", true)))
    {
        wxMessageBox(problem, "Export Contours", wxOK | wxICON_ERROR, this);
        return;
    }
    levels.index = static_cast<int>(index);
    m_levels = levels;
    m_accepted = true;
    EndDialog(wxID_OK);
}

ReliefDialog::ReliefDialog(wxWindow* parent, const wxString& area, const ReliefSettings& start)
    : wxDialog(parent, wxID_ANY, "Export Relief"), m_settings(start)
{
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, "Product:"), 0, wxALIGN_CENTER_VERTICAL);
    m_product = new wxChoice(this, wxID_ANY);
    m_product->Append("Hillshade");
    m_product->Append("Slope");
    m_product->Append("Aspect");
    // The product's number doubles as the list position, here and when read back, so the entries
    // must stay in the order of ReliefProduct's values.
    m_product->SetSelection(static_cast<int>(start.product));
    grid->Add(m_product, 0, wxEXPAND);
    // Fills the third cell of the product's row, which has no unit; without it the next label
    // would land there.
    grid->AddSpacer(0);
    m_azimuth = Row(this, grid, "Light from:", Text(start.azimuth), "degrees from north");
    m_altitude = Row(this, grid, "Light's height:", Text(start.altitude), "degrees");
    m_multidirectional = new wxCheckBox(this, wxID_ANY, "Four lights (225, 270, 315, 360 degrees)");
    m_multidirectional->SetValue(start.multidirectional);
    m_percent = new wxCheckBox(this, wxID_ANY, "Slope in percent");
    m_percent->SetValue(start.percent);
    wxBoxSizer* form = new wxBoxSizer(wxVERTICAL);
    form->Add(grid, 0, wxEXPAND);
    form->Add(m_multidirectional, 0, wxTOP, 8);
    form->Add(m_percent, 0, wxTOP, 4);
    SetSizerAndFit(Framed(this, area, form));
    Bind(wxEVT_BUTTON, &ReliefDialog::OnOK, this, wxID_OK);
    Bind(wxEVT_CHOICE, &ReliefDialog::OnChange, this);
    Bind(wxEVT_CHECKBOX, &ReliefDialog::OnChange, this);
    // Setting the controls from code sends no choice or checkbox event, so the first state is
    // worked out here.
    EnableForProduct();
}

void ReliefDialog::EnableForProduct()
{
    const int product = m_product->GetSelection();
    const bool hillshade = product == static_cast<int>(ReliefProduct::Hillshade);
    // Four lights bring their own directions, so the azimuth box is disabled with them while the
    // height still applies.
    m_azimuth->Enable(hillshade && !m_multidirectional->GetValue());
    m_altitude->Enable(hillshade);
    m_multidirectional->Enable(hillshade);
    m_percent->Enable(product == static_cast<int>(ReliefProduct::Slope));
}

void ReliefDialog::OnChange(wxCommandEvent&)
{
    EnableForProduct();
}

void ReliefDialog::OnOK(wxCommandEvent&)
{
    ReliefSettings settings;
    // With nothing selected GetSelection gives -1, which becomes 0, the first entry.
    settings.product = static_cast<ReliefProduct>(std::max(0, m_product->GetSelection()));
    wxString problem;
    const bool hillshade = settings.product == ReliefProduct::Hillshade;
    // A tick left in a box that the chosen product disables is not carried into the settings.
    settings.multidirectional = hillshade && m_multidirectional->GetValue();
    settings.percent = settings.product == ReliefProduct::Slope && m_percent->GetValue();
    // Only numbers that count are checked: slope and aspect skip both, four lights skip the
    // direction. Bad text in a disabled box therefore cannot block OK, and its field keeps a new
    // ReliefSettings' value.
    if (hillshade && ((!settings.multidirectional &&
                       !Number(m_azimuth, "The light's direction", 0, 360, settings.azimuth, problem)) ||
                      !Number(m_altitude, "The light's height", 0, 90, settings.altitude, problem)))
    {
        wxMessageBox(problem, "Export Relief", wxOK | wxICON_ERROR, this);
        return;
    }
    m_settings = settings;
    m_accepted = true;
    EndDialog(wxID_OK);
}
