#pragma once

#include <QString>

#include <optional>

// --help and --version, answered as Linux commands answer them: on standard output, without a
// window, a display or administrator rights, ending with 0; when the answer cannot be written
// (a full disk, a closed standard output), with a line on standard error and 1. Asked before the
// tool's own switches are read, so they never reach the "Parameter %s okänd" refusal.

// When an argument (argv[1] on) is --help or --version, writes the answer to the first of them
// on standard output and answers the exit code; otherwise answers nothing and writes nothing.
std::optional<int> AnswerHelpOrVersion(int argc, char **argv);

// The texts themselves: the parameters and environment the tool takes, and its version as its
// window shows it.
QString HelpText();
QString VersionText(int argc, char **argv);
