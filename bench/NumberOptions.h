#pragma once

// The whole-number options of a benchmark (--controllers 80 and the like):
// each names the variable it fills, and every value must be above 0, or at
// least 0 for an option whose 0 leaves a part of the run out.

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <initializer_list>

struct NumberOption
{
    const char* szName;
    const char* szHelp;
    int* pValue;
    bool bZeroLeavesOut = false;
};

// Adds the options, reads the command line and fills the variables that were
// given; false (said on stderr) when one is not above 0.
inline bool ReadNumberOptions(QCommandLineParser& parser, const QCoreApplication& app,
                              std::initializer_list<NumberOption> numbers)
{
    for (const NumberOption& number : numbers)
        parser.addOption({number.szName, number.szHelp, "n"});
    parser.process(app);
    for (const NumberOption& number : numbers) {
        if (parser.isSet(number.szName))
            *number.pValue = parser.value(number.szName).toInt();
        if (*number.pValue < (number.bZeroLeavesOut ? 0 : 1)) {
            std::fprintf(stderr, number.bZeroLeavesOut ? "--%s must be 0 or more\n" : "--%s must be above 0\n",
                         number.szName);
            return false;
        }
    }
    return true;
}
