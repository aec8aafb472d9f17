#include "cli/parser_texts.h"

#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/text.h"

namespace cli {

namespace {

// Marks for xgettext: the English text is the message id, in the
// context "help" for the words of the help.
constexpr const char* N_(const char* id) { return id; }
constexpr const char* NC_(const char*, const char* id) { return id; }
constexpr const char* kHelp = "help";

// The words CLI11 takes from its formatter's labels.
const char* const kLabels[] = {
    NC_("help", "Usage"),       NC_("help", "OPTIONS"),  NC_("help", "SUBCOMMAND"),
    NC_("help", "SUBCOMMANDS"), NC_("help", "REQUIRED"), NC_("help", "Positionals"),
    NC_("help", "Env"),         NC_("help", "Needs"),    NC_("help", "Excludes"),
};

// The kinds of value an option's help names.
const char* const kTypeNames[] = {
    NC_("help", "TEXT"),  NC_("help", "INT"),  NC_("help", "UINT"),
    NC_("help", "FLOAT"), NC_("help", "PATH"), NC_("help", "{} in [{} - {}]"),
};

// CLI11's messages, each "{}" one of the values it put in. The first that
// fits the whole text is taken.
const char* const kMessages[] = {
    N_("{} is required"),
    N_("The following argument was not expected: {}"),
    N_("The following arguments were not expected: {}"),
    N_("{}: Value {} not in range {} to {}"),
    N_("{}: {} not in {}"),
    N_("{}: {} required {} missing"),
    N_("{}: At least {} required but received {}"),
    N_("{}: At Most {} required but received {}"),
    N_("Expected exactly {} arguments to {}, got {}"),
    N_("Expected at least {} arguments to {}, got {}"),
    N_("{} was given a disallowed flag override"),
    N_("{}: too many inputs for a flag"),
    N_("{}: Should be true/false or a number"),
    N_("The value {} is not an allowed value for {}"),
    N_("Could not convert: {} = {}"),
    N_("{} requires {}"),
    N_("{} excludes {}"),
};

// The values that `pattern` took to make `text`; false where it did not.
// The first value is the option's name, which holds none of the words
// between: the text after it is taken at the first words that fit, the
// other values at the last, so that a value the user gave may hold the
// pattern's own words ("--by 'a not in b'").
bool Match(std::string_view pattern, std::string_view text, std::vector<std::string>& values) {
    std::vector<std::string_view> literals;
    for (size_t at = 0;;) {
        const size_t place = pattern.find("{}", at);
        literals.push_back(pattern.substr(at, place == std::string_view::npos ? place : place - at));
        if (place == std::string_view::npos) break;
        at = place + 2;
    }
    values.clear();
    if (!text.starts_with(literals.front())) return false;
    if (literals.size() == 1) return text == literals.front();
    const std::string_view last = literals.back();
    const size_t begin = literals.front().size();
    if (text.size() < begin + last.size() || !text.ends_with(last)) return false;
    // Where each literal between the values starts, found from the right.
    std::vector<size_t> starts(literals.size());
    starts.back() = text.size() - last.size();
    for (size_t i = literals.size() - 2; i >= 1; --i) {
        const size_t bound = starts[i + 1];
        size_t found;
        if (i == 1) {
            found = literals[i].empty() ? begin : text.find(literals[i], begin);
            if (found != std::string_view::npos && found + literals[i].size() > bound) found = std::string_view::npos;
        } else {
            if (bound < begin + literals[i].size()) return false;
            found = text.rfind(literals[i], bound - literals[i].size());
            if (found != std::string_view::npos && found < begin) found = std::string_view::npos;
        }
        if (found == std::string_view::npos) return false;
        starts[i] = found;
        if (i == 1) break;
    }
    size_t at = begin;
    for (size_t i = 1; i < literals.size(); ++i) {
        values.emplace_back(text.substr(at, starts[i] - at));
        at = starts[i] + literals[i].size();
    }
    return true;
}

// A kind of value as the help names it: "TEXT", "TEXT:{a4,letter}",
// "INT:INT in [1 - 300]".
std::string TypeName(std::string_view name) {
    std::string out;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find(':', at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(at, end - at);
        std::string shown(part);
        std::vector<std::string> values;
        for (const char* type : kTypeNames)
            if (Match(type, part, values)) {
                if (!values.empty()) values.front() = TypeName(values.front());
                shown = Filled(Translated(kHelp, type), values);
                break;
            }
        out += (at ? ":" : "") + shown;
        at = end + 1;
    }
    return out;
}

void LabelTypeNames(const CLI::App& app, CLI::FormatterBase& formatter) {
    for (const CLI::Option* option : app.get_options())
        if (!option->get_type_name().empty())
            formatter.label(option->get_type_name(), TypeName(option->get_type_name()));
    for (const CLI::App* sub : app.get_subcommands({})) LabelTypeNames(*sub, formatter);
}

// One line for a command line that was not understood.
std::string UsageMessage(const CLI::App*, const CLI::Error& e) {
    std::string detail = e.what();
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    const std::string name = e.get_name();
    if (name == "RequiredError" && detail.find("subcommand") != std::string::npos)
        return "korventa: " + T(M::BadUsageNoCommand) + " " + T(M::UsageHint) + "\n";
    const M kind = name == "RequiredError" ? M::BadUsageMissing
                   : name == "ExtrasError" ? M::BadUsageExtra
                   : (name == "ValidationError" || name == "ConversionError" || name == "ArgumentMismatch")
                       ? M::BadUsageValue
                       : M::BadUsage;
    return "korventa: " + T(kind, {Printable(ParserMessage(e))}) + " " + T(M::UsageHint) + "\n";
}

}  // namespace

std::string ParserMessage(const CLI::Error& error) {
    std::string text = error.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::vector<std::string> values;
    for (const char* message : kMessages)
        if (Match(message, text, values)) {
            // "1 required PATH missing": the kind of value is a help word.
            if (std::string_view(message) == "{}: {} required {} missing") values[2] = TypeName(values[2]);
            return Filled(Translated(nullptr, message), values);
        }
    return text;
}

void TranslateParser(CLI::App& app) {
    const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
    for (const char* word : kLabels) formatter->label(word, Translated(kHelp, word));
    LabelTypeNames(app, *formatter);
    app.failure_message(UsageMessage);
}

}  // namespace cli
