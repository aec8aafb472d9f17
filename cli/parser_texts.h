// The command-line parser's own texts (CLI11 writes them in English) in
// the user's language: the words of the help and the messages for a
// command line it does not take.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

// Gives `app`, once its options and commands are defined, the help words
// and the failure message in the current language.
void TranslateParser(CLI::App& app);

// The parser's message for `error`, in the current language.
std::string ParserMessage(const CLI::Error& error);

}  // namespace cli
