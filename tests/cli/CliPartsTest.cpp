// Parts of kestrome-cli tested on their own: the progress bar's text, and
// the usage text against the man page and the README that quote it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "CliCommand.h"
#include "CliProgress.h"
#include "CliRunner.h"
#include "TestSupport.h"

namespace
{
// Splits at white space and joins the words with single spaces, so "  a   b " and "a b" come out
// equal and a blank line comes out empty.
std::string Collapsed(const std::string& line)
{
    std::istringstream words(line);
    std::string word, out;
    while (words >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The forms that `kestrome-cli --help` shows, a form's continuation lines
// joined to it.
std::vector<std::string> UsageForms(const std::string& usage)
{
    std::vector<std::string> forms;
    bool inForms = false;
    for (const std::string& line : SplitLines(usage))
    {
        // The order of the tests matters: the heading opens the section, an empty line closes it,
        // a line with the program's name after two spaces starts a form, and what is left
        // continues the form before it.
        if (line == "Usage:")
            inForms = true;
        else if (line.empty())
            inForms = false;
        else if (inForms && line.rfind("  kestrome-cli ", 0) == 0)
            forms.push_back(Collapsed(line));
        else if (inForms && !forms.empty())
            forms.back() += " " + Collapsed(line);
    }
    return forms;
}

// Runs `command` in a shell and returns its standard output. A pipe that cannot be opened gives an
// empty string, so the caller checks the text for something it must hold.
std::string Output(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}
}

TEST(CliProgress, TheBarsText)
{
    const std::string empty(30, ' ');
    struct Case { double done, total, seconds; std::string text; };
    // The bar has 30 cells. In the case of 2e3 of 1e4 in 2 s, a fifth is 6 cells, the rate is 1000
    // a second, and the 8000 left take 8 s. Past the end, the cells, the percentage and the time
    // left stop at their limits, while the rate still counts all 150 points.
    const Case cases[] = {
        {0, 100, 0, "[" + empty + "]   0%"},                                   // nothing yet: no rate
        {0, 0, 5, "[" + empty + "]   0%"},                                     // nothing to do
        {50, 100, 1, "[" + std::string(15, '#') + std::string(15, ' ') + "]  50%  50 points/s  0:01 left"},
        {2e3, 1e4, 2, "[" + std::string(6, '#') + std::string(24, ' ') + "]  20%  1.0 k points/s  0:08 left"},
        {1.5e6, 3e6, 1, "[" + std::string(15, '#') + std::string(15, ' ') + "]  50%  1.5 M points/s  0:01 left"},
        {1, 3600, 1, "[" + empty + "]   0%  1 points/s  59:59 left"},          // a bar not yet started
        {1, 4000, 1, "[" + empty + "]   0%  1 points/s  66:39 left"},          // minutes past the hour
        {100, 100, 4, "[" + std::string(30, '#') + "] 100%  25 points/s  0:00 left"},
        {150, 100, 1, "[" + std::string(30, '#') + "] 100%  150 points/s  0:00 left"},   // counted past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(CliProgress::Text(c.done, c.total, c.seconds), c.text) << c.done << " of " << c.total;
}

TEST(CliUsage, EveryCommandHasItsUsageAndItsForms)
{
    std::set<std::string> names;
    // A null pointer ends the table. Find must give back the table's own entry, so the addresses
    // are compared and not the names.
    for (const CliCommand* const* c = CliCommands::kAll; *c; ++c)
    {
        EXPECT_TRUE(names.insert((*c)->name).second) << "two commands named " << (*c)->name;
        EXPECT_EQ(CliCommands::Find((*c)->name), *c);
        const std::string usage(CliCommands::CommandUsage(**c).utf8_str());
        EXPECT_EQ(usage.rfind(std::string("Usage: kestrome-cli ") + (*c)->name + " ", 0), 0u) << usage;
        EXPECT_EQ(usage.find("{formats}"), std::string::npos) << usage;
    }
    EXPECT_EQ(CliCommands::Find("frobnicate"), nullptr);
}

TEST(CliUsage, TheManPageAndTheReadmeShowTheFormsOfTheUsage)
{
    const CliRun help = RunCli({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> forms = UsageForms(help.out);
    // Without a least number of forms, a usage text that was not understood would give an empty
    // list and the README loop would pass with nothing checked.
    ASSERT_GE(forms.size(), 4u) << help.out;

    // The README's lines, white space folded.
    std::set<std::string> readme;
    for (const std::string& line : SplitLines(ReadFileBytes(KESTROME_SOURCE_DIR "/README.md")))
        readme.insert(Collapsed(line));
    // The man page as man shows it, one line a form however long.
    const std::string man = Output("groff -man -Tascii -P-cbou -rLL=400n " KESTROME_SOURCE_DIR "/data/kestrome-cli.1");
    ASSERT_NE(man.find("SYNOPSIS"), std::string::npos) << "groff did not render the man page";
    std::vector<std::string> synopsis;
    bool inSynopsis = false;
    for (const std::string& line : SplitLines(man))
    {
        // Section headings start in the first column and their text is indented, so the next
        // unindented line closes the synopsis.
        if (line == "SYNOPSIS")
            inSynopsis = true;
        else if (!line.empty() && line[0] != ' ')
            inSynopsis = false;
        else if (inSynopsis && !line.empty())
            synopsis.push_back(Collapsed(line));
    }
    for (const std::string& form : forms)
        EXPECT_TRUE(readme.count(form)) << "README lacks: " << form;
    // The man page must show the same forms in the same order and no others; the README need only
    // have each form on a line of its own.
    EXPECT_EQ(synopsis, forms);
}
