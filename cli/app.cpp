// The command line: CLI11 reads it, the commands do the work.

#include <CLI/CLI.hpp>

#include <functional>
#include <new>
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
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return Utf8OrCp1252(text);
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
    std::string exportFormat = "vcard";
    bool exportSorted = false;
    exportCmd->add_option("--format", exportFormat, T(M::OptFormatExport))
        ->check(CLI::IsMember({"vcard", "csv", "csv-de", "json"}))
        ->capture_default_str();
    exportCmd->add_flag("--sort", exportSorted, T(M::OptSortExport));
    bool formulaGuard = false;
    exportCmd->add_flag("--formula-guard", formulaGuard, T(M::OptFormulaGuard));
    bool exportTitleCase = false;
    exportCmd->add_flag("--title-case", exportTitleCase, T(M::OptTitleCaseExport));

    CLI::App* importCmd = command("import", M::CmdImport);
    ImportOptions importOptions;
    importCmd->add_option("FILE", importOptions.file, T(M::OptImportFile))->required();
    importCmd->add_option("--format", importOptions.format, T(M::OptFormatImport))
        ->check(CLI::IsMember({"auto", "vcard", "csv", "json"}))
        ->capture_default_str();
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

    CLI::App* sortCmd = command("sort", M::CmdSort);
    std::string by = "name";
    sortCmd->add_option("--by", by, T(M::OptSortBy))
        ->check(CLI::IsMember({"name", "plz", "ort"}))
        ->capture_default_str();
    // The command's own note comes before the footer every help ends with.
    sortCmd->footer(T(M::SortHelpFooter) + "\n\n" + T(M::HelpFooter));

    CLI::App* labelsCmd = command("labels", M::CmdLabels);
    LabelOptions labels;
    labelsCmd->add_option("--sheet", labels.sheet, T(M::OptSheet))->capture_default_str();
    labelsCmd->add_option("--paper", labels.paper, T(M::OptPaper))
        ->check(CLI::IsMember({"a4", "letter"}))
        ->capture_default_str();
    labelsCmd->add_option("--start", labels.start, T(M::OptStart))->check(CLI::Range(1, 300))->capture_default_str();
    labelsCmd->add_flag("--title-case", labels.titleCase, T(M::OptTitleCase));

    CLI::App* envelopesCmd = command("envelopes", M::CmdEnvelopes);
    EnvelopeOptions envelopes;
    envelopesCmd->add_option("--format", envelopes.format, T(M::OptEnvelopeFormat))
        ->check(CLI::IsMember({"dl", "c6"}))
        ->capture_default_str();
    envelopesCmd->add_option("--sender", envelopes.sender, T(M::OptSender));
    envelopesCmd->add_flag("--title-case", envelopes.titleCase, T(M::OptTitleCase));

    TranslateParser(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string name = e.get_name();
        if (name == "CallForHelp" || name == "CallForAllHelp" || name == "CallForVersion") {
            int status = app.exit(e, io.out, io.err);
            return OutputFailed(io) && status == 0 ? 1 : status;
        }
        app.exit(e, io.out, io.err);
        return 2;
    }

    // Every address holds the empty text: find and delete need a word.
    for (const auto& [cmd, words] : {std::pair{findCmd, &findWords}, std::pair{deleteCmd, &deleteWords}})
        if (*cmd && Joined(*words).find_first_not_of(" \t\r\n") == std::string::npos) {
            io.err << "korventa: " << T(M::BadUsageEmptyText) << " " << T(M::UsageHint) << '\n';
            return 2;
        }
    if (*exportCmd && formulaGuard && exportFormat != "csv" && exportFormat != "csv-de") {
        io.err << "korventa: " << T(M::BadUsageFormulaGuard) << " " << T(M::UsageHint) << '\n';
        return 2;
    }
    store::SetListPath(file);
    envelopes.sender = Joined({envelopes.sender});
    int status = 2;
    // The names as literals: they outlive `app` when memory runs out.
    struct Command {
        CLI::App* cmd;
        const char* name;
        std::function<int()> run;
    };
    const Command commands[] = {
        {exportCmd, "export",
         [&] { return ExportCommand(io, exportFormat, exportSorted, formulaGuard, exportTitleCase); }},
        {importCmd, "import", [&] { return ImportCommand(io, importOptions); }},
        {checkCmd, "check", [&] { return CheckCommand(io, repair); }},
        {findCmd, "find", [&] { return FindCommand(io, Joined(findWords)); }},
        {deleteCmd, "delete", [&] { return DeleteCommand(io, Joined(deleteWords), yes); }},
        {duplicatesCmd, "duplicates", [&] { return DuplicatesCommand(io); }},
        {sortCmd, "sort", [&] { return SortCommand(io, by); }},
        {labelsCmd, "labels", [&] { return LabelsCommand(io, labels); }},
        {envelopesCmd, "envelopes", [&] { return EnvelopesCommand(io, envelopes); }},
    };
    for (const Command& c : commands)
        if (*c.cmd) {
            commandName = c.name;
            status = c.run();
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
