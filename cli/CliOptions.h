#ifndef KV_CLI_OPTIONS_H
#define KV_CLI_OPTIONS_H

#include <initializer_list>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/string.h>

#include "CliCommand.h"

struct GridGeometry;

/// One command's command line, parsed by the toolkit's parser: its own
/// options and parameters, and the grid's five options when it takes them.
/// Options take "--name=value" or "--name value", negative numbers included.
class CliOptions
{
public:
    CliOptions(const CliCommand& command, const wxArrayString& args);
    ~CliOptions();

    /// True when the arguments ask for the command's help (before any "--").
    static bool WantsHelp(const wxArrayString& args);
    /// Parses; false, with the parser's report and a pointer to --help,
    /// when the command line does not fit the command's options.
    bool Parse();

    const CliCommand& Command() const { return m_command; }
    /// The command takes the switch or option called `name`.
    bool Takes(const char* name) const { return Entry(name, false) != nullptr; }
    /// The switch or option was given.
    bool Has(const char* name) const { return m_parser.Found(name); }
    /// The option's value, when given.
    bool Value(const char* name, wxString& value) const { return m_parser.Found(name, &value); }
    std::size_t ParamCount() const { return m_parser.GetParamCount(); }
    wxString Param(std::size_t k) const { return m_parser.GetParam(k); }

    /// The option as a number in the "C" locale, as typed ("-33.5", "1e-3"),
    /// left as it is when not given; false, reported, when it is no number.
    bool Number(const char* name, double& value) const;
    /// The option as a whole number from `lo` to `hi` (LONG_MAX: no upper
    /// bound), left as it is when not given; false, reported as a usage
    /// error ("--jobs must be a whole number of at least 1, not 'two'", or
    /// "--NAME takes WHAT from LO to HI" when `what` names the unit), when
    /// it is not one.
    bool WholeNumber(const char* name, long lo, long hi, long& value, const char* what = nullptr) const;
    /// The option as one of `choices`, left as it is when not given; false,
    /// reported as a usage error, for anything else.
    bool Choice(const char* name, std::initializer_list<const char*> choices, wxString& value) const;
    /// The grid from its five options. All are needed, but --resolution
    /// when `resolution` is given (its value then when the option is not),
    /// or when the command takes --samples and it is given. False, reported,
    /// when one is missing or is no number.
    /// With `native` given, --resolution=native is taken too: it is set,
    /// and the grid's step is left for the tiles to give.
    bool Grid(GridGeometry& grid, const double* resolution = nullptr, bool* native = nullptr) const;
    /// The first of the grid's options that was given, or null.
    const char* AnyGridOption() const;

    /// Reports `message` as a usage error.
    ExitStatus UsageError(const wxString& message) const;

private:
    /// The entry of option `name`, by its long or its short name; null for none.
    const wxCmdLineEntryDesc* Entry(const wxString& name, bool shortName) const;
    /// An option given twice would take one of its values silently: a
    /// usage error instead.
    bool CheckNothingTwice() const;

    const CliCommand& m_command;
    wxArrayString m_args;
    std::vector<wxCmdLineEntryDesc> m_entries;
    wxCmdLineParser m_parser;
};

#endif
