#ifndef KV_TERRAIN_DIALOGS_H
#define KV_TERRAIN_DIALOGS_H

#include <wx/dialog.h>

#include "terrain/ReliefProduct.h"
#include "tiles/Contours.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

/// File > Export Contours...'s questions, as kestrome-cli contour's
/// options: the interval, the base level and every how many levels an
/// index line is. OK takes them only when they make levels; a box that does
/// not is said, and the dialog stays.
class ContourDialog : public wxDialog
{
public:
    /// `area` says what the lines will cover ("N45E006.hgt", "the grid's box").
    ContourDialog(wxWindow* parent, const wxString& area, const ContourLevels& start);
    ContourLevels Levels() const { return m_levels; }
    /// OK was pressed and took the boxes.
    bool Accepted() const { return m_accepted; }

    wxTextCtrl* m_interval;
    wxTextCtrl* m_base;
    wxTextCtrl* m_index;

private:
    void OnOK(wxCommandEvent& event);
    ContourLevels m_levels;
    bool m_accepted = false;
};

/// File > Export Relief...'s questions, as kestrome-cli relief's options:
/// the product, and a hillshade's light (its direction and height, or four
/// lights) or a slope in percent.
class ReliefDialog : public wxDialog
{
public:
    ReliefDialog(wxWindow* parent, const wxString& area, const ReliefSettings& start);
    ReliefSettings Settings() const { return m_settings; }
    bool Accepted() const { return m_accepted; }

    wxChoice* m_product;
    wxTextCtrl* m_azimuth;
    wxTextCtrl* m_altitude;
    wxCheckBox* m_multidirectional;
    wxCheckBox* m_percent;

private:
    void OnOK(wxCommandEvent& event);
    void OnChange(wxCommandEvent& event);
    /// Only the product's own questions can be answered.
    void EnableForProduct();
    ReliefSettings m_settings;
    bool m_accepted = false;
};

#endif
