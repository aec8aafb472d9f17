// The command line: CLI11 reads it, the commands do the work.

#include <CLI/CLI.hpp>

#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "cli/parser_texts.h"
#include "cli/text.h"
#include "store/address.h"

namespace cli {

namespace {

constexpr const char* kVersion = "korventa 1.0.0";

// A text from the command line as UTF-8: a terminal or a script in
// Latin-1 or the Windows code page gives "M\xfcller", which is read as
// such instead of as a character nothing could show.
std::string Joined(const std::vector<std::string>& words) {
    // Words are joined with one blank, so a name of several words needs no quotes in the shell:
    // {"Anna", "Maier"} gives "Anna Maier". No blank is put in while text is still empty.
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return Utf8OrCp1252(text);
}

// The words an option takes, each for its value.
template <typename E>
using Words = std::vector<std::pair<std::string, E>>;

// An option that takes one of `words`, read into its value: IsMember
// takes the words alone and names them in the help and in its message,
// then Transformer turns the word into the value's number (which
// CheckedTransformer would take from the command line as well). The
// default shown is the word of what `value` holds.
template <typename E>
CLI::Option* AddChoice(CLI::App* cmd, const std::string& name, E& value, const Words<E>& words,
                       const std::string& description) {
    CLI::IsMember member(words);
    CLI::Validator choice = member & CLI::Transformer(words);
    choice.description(member.get_description());
    CLI::Option* option = cmd->add_option(name, value, description)->type_name("TEXT")->transform(choice);
    for (const auto& [word, meant] : words)
        if (meant == value) option->default_str(word);
    return option;
}

// A rewrite changes the list only behind the journal, after every
// allocation it needs: memory that runs out leaves the list as it was,
// or, once the rewrite is done, as the command made it.
int OutOfMemory(Io& io, const char* command) {
    io.out.flush();
    try {
        if (!command) throw std::bad_alloc();  // not even the command line was read
        if (io.listAppended)
            io.err << T(M::OutOfMemoryAfterAppend, {command, QuotedName(store::ListPath())}) << '\n';
        else if (io.listRewritten)
            io.err << T(M::OutOfMemoryAfterRewrite, {command, QuotedName(store::ListPath()), QuotedName(BackupPath())})
                   << '\n';
        else
            io.err << T(M::OutOfMemory, {command, QuotedName(store::ListPath())}) << '\n';
    } catch (const std::bad_alloc&) {
        io.err << "korventa: not enough memory\n";
    }
    return 1;
}

int RunCommand(int argc, const char* const* argv, Io& io, const char*& commandName) {
    CLI::App app{T(M::AppDescription), "korventa"};
    app.get_formatter()->column_width(28);
    app.option_defaults()->group(T(M::GroupOptions));
    app.set_help_flag("-h,--help", T(M::OptHelp));
    app.set_version_flag("--version", kVersion, T(M::OptVersion));
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(T(M::HelpFooter));

    std::string file = store::kListFile;
    app.add_option("--file", file, T(M::OptFile))->type_name("PATH")->check([](const std::string& path) {
        return path.empty() ? T(M::EmptyPath) : std::string();
    });

    auto command = [&](const char* name, M description) {
        CLI::App* sub = app.add_subcommand(name, T(description));
        sub->group(T(M::GroupCommands));
        sub->set_help_flag("-h,--help", T(M::OptHelp));
        return sub;
    };

    CLI::App* exportCmd = command("export", M::CmdExport);
    ExportFormat exportFormat = ExportFormat::Vcard;
    bool exportSorted = false;
    AddChoice(exportCmd, "--format", exportFormat,
              Words<ExportFormat>{{"vcard", ExportFormat::Vcard},
                                  {"csv", ExportFormat::Csv},
                                  {"csv-de", ExportFormat::CsvDe},
                                  {"json", ExportFormat::Json}},
              T(M::OptFormatExport));
    exportCmd->add_flag("--sort", exportSorted, T(M::OptSortExport));
    bool formulaGuard = false;
    exportCmd->add_flag("--formula-guard", formulaGuard, T(M::OptFormulaGuard));
    bool exportTitleCase = false;
    exportCmd->add_flag("--title-case", exportTitleCase, T(M::OptTitleCaseExport));

    CLI::App* importCmd = command("import", M::CmdImport);
    ImportOptions importOptions;
    importCmd->add_option("FILE", importOptions.file, T(M::OptImportFile))->required();
    AddChoice(importCmd, "--format", importOptions.format,
              Words<ImportFormat>{{"auto", ImportFormat::Auto},
                                  {"vcard", ImportFormat::Vcard},
                                  {"csv", ImportFormat::Csv},
                                  {"json", ImportFormat::Json}},
              T(M::OptFormatImport));
    importCmd->add_flag("--dry-run", importOptions.dryRun, T(M::OptDryRun));
    importCmd->add_flag("--strict", importOptions.strict, T(M::OptStrict));
    importCmd->add_flag("--cut-long", importOptions.cutLong, T(M::OptCutLong));

    CLI::App* checkCmd = command("check", M::CmdCheck);
    bool repair = false;
    checkCmd->add_flag("--repair", repair, T(M::OptRepair));

    CLI::App* findCmd = command("find", M::CmdFind);
    std::vector<std::string> findWords;
    findCmd->add_option("TEXT", findWords, T(M::OptFindText))->required();

    CLI::App* deleteCmd = command("delete", M::CmdDelete);
    std::vector<std::string> deleteWords;
    bool yes = false;
    deleteCmd->add_option("TEXT", deleteWords, T(M::OptDeleteText))->required();
    deleteCmd->add_flag("--yes", yes, T(M::OptYes));

    CLI::App* duplicatesCmd = command("duplicates", M::CmdDuplicates);
    bool byName = false;
    duplicatesCmd->add_flag("--by-name", byName, T(M::OptByName));

    CLI::App* sortCmd = command("sort", M::CmdSort);
    SortKey by = SortKey::Name;
    AddChoice(sortCmd, "--by", by,
              Words<SortKey>{{"name", SortKey::Name}, {"plz", SortKey::Plz}, {"ort", SortKey::Ort}}, T(M::OptSortBy));
    // The command's own note comes before the footer every help ends with.
    sortCmd->footer(T(M::SortHelpFooter) + "\n\n" + T(M::HelpFooter));

    CLI::App* labelsCmd = command("labels", M::CmdLabels);
    LabelOptions labels;
    labelsCmd->add_option("--sheet", labels.sheet, T(M::OptSheet))->capture_default_str();
    AddChoice(labelsCmd, "--paper", labels.paper, Words<Paper>{{"a4", Paper::A4}, {"letter", Paper::Letter}},
              T(M::OptPaper));
    labelsCmd->add_option("--start", labels.start, T(M::OptStart))->check(CLI::Range(1, 300))->capture_default_str();
    labelsCmd->add_flag("--title-case", labels.titleCase, T(M::OptTitleCase));

    CLI::App* envelopesCmd = command("envelopes", M::CmdEnvelopes);
    EnvelopeOptions envelopes;
    AddChoice(envelopesCmd, "--format", envelopes.format,
              Words<EnvelopeFormat>{{"dl", EnvelopeFormat::Dl}, {"c6", EnvelopeFormat::C6}}, T(M::OptEnvelopeFormat));
    envelopesCmd->add_option("--sender", envelopes.sender, T(M::OptSender))->transform([](const std::string& sender) {
        return Utf8OrCp1252(sender);
    });
    envelopesCmd->add_flag("--title-case", envelopes.titleCase, T(M::OptTitleCase));

    // Each command runs once the whole command line is read: first what
    // the command line itself may still lack, then the command. The names
    // as literals: they outlive `app` when memory runs out.
    int status = 2;
    using Problem = std::function<std::optional<M>()>;
    auto run = [&](CLI::App* cmd, const char* name, Problem problem, std::function<int()> body) {
        cmd->callback([&, name, problem = std::move(problem), body = std::move(body)] {
            if (const std::optional<M> wrong = problem ? problem() : std::nullopt) {
                io.err << "korventa: " << T(*wrong) << " " << T(M::UsageHint) << '\n';
                status = 2;
                return;
            }
            store::SetListPath(file);
            commandName = name;
            status = body();
        });
    };
    // Every address holds the empty text: find and delete need a word.
    auto needsText = [](const std::vector<std::string>& words) -> Problem {
        return [&words]() -> std::optional<M> {
            if (Joined(words).find_first_not_of(" \t\r\n") == std::string::npos) return M::BadUsageEmptyText;
            return std::nullopt;
        };
    };
    auto guardNeedsCsv = [&]() -> std::optional<M> {
        if (formulaGuard && exportFormat != ExportFormat::Csv && exportFormat != ExportFormat::CsvDe)
            return M::BadUsageFormulaGuard;
        return std::nullopt;
    };
    run(exportCmd, "export", guardNeedsCsv,
        [&] { return ExportCommand(io, exportFormat, exportSorted, formulaGuard, exportTitleCase); });
    run(importCmd, "import", nullptr, [&] { return ImportCommand(io, importOptions); });
    run(checkCmd, "check", nullptr, [&] { return CheckCommand(io, repair); });
    run(findCmd, "find", needsText(findWords), [&] { return FindCommand(io, Joined(findWords)); });
    run(deleteCmd, "delete", needsText(deleteWords), [&] { return DeleteCommand(io, Joined(deleteWords), yes); });
    run(duplicatesCmd, "duplicates", nullptr, [&] { return DuplicatesCommand(io, byName); });
    run(sortCmd, "sort", nullptr, [&] { return SortCommand(io, by); });
    run(labelsCmd, "labels", nullptr, [&] { return LabelsCommand(io, labels); });
    run(envelopesCmd, "envelopes", nullptr, [&] { return EnvelopesCommand(io, envelopes); });

    TranslateParser(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string name = e.get_name();
        if (name == "CallForHelp" || name == "CallForAllHelp" || name == "CallForVersion") {
            const int shown = app.exit(e, io.out, io.err);
            return OutputFailed(io) && shown == 0 ? 1 : shown;
        }
        app.exit(e, io.out, io.err);
        return 2;
    }
    // What a command printed and could not get out is not done.
    return OutputFailed(io) && status == 0 ? 1 : status;
}

}  // namespace

int Run(int argc, const char* const* argv, Io& io) {
    const char* name = nullptr;
    try {
        return RunCommand(argc, argv, io, name);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {  // a size beyond what a string or vector can hold
    }
    return OutOfMemory(io, name);
}

}  // namespace cli
