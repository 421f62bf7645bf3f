// The command line: the forms beside the dialogue, their help and the version.
#include "cli/command_line.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "cli/batch_conversion.hpp"
#include "cli/batch_files.hpp"
#include "cli/form_reports.hpp"
#include "cli/plot_forms.hpp"
#include "cli/prx_forms.hpp"
#include "conversion/file_names.hpp"

namespace tracekit {

namespace {

// Ends the run when the command line itself is refused: every UsageError that reaches
// run_command_line becomes this status, including one thrown inside convert_trace_files for a
// refused name. help_exit_status states the same numbers in words, so change both together.
constexpr int status_usage_error = 2;
// Given when an exception other than UsageError ends the run. A form that meets a failing file and
// carries on reports it through its own return value instead, which run_command_line passes on
// unchanged.
constexpr int status_failed = 1;

// The first lines of the help: the usage and the summary of every form.
// Each command's own lines are in command_helps, in the same order.
constexpr const char* help_usage = "Usage: tracekit [COMMAND [OPTION]... [FILE]...]\n";
// The strings are printed exactly as written, and no code aligns them. The text on the right
// starts at column 38 in every summary line, counted from 0 as for column 12 below, so a new line
// must be padded by hand to match.
constexpr const char* help_dialogue_line = "  tracekit                            the dialogue (OPTION 0 or OPTION 1)\n";
constexpr const char* help_version_lines =
    "  tracekit --help                     show this text\n"
    "  tracekit --version                  show the version\n";

// What the help says of tracekit as a whole, after the summary.
constexpr const char* help_description =
    "Without a command tracekit runs its dialogue on the console: OPTION 0 helps\n"
    "you type in a station and its ionograms and writes a trace data file;\n"
    "OPTION 1 converts a trace data file into PRX records.\n"
    "\n"
    "The foF2 prediction needs the URSI coefficient map of the month, URSI11.ASC\n"
    "(January) to URSI22.ASC (December). It is looked for in the working\n"
    "directory as URSInn.ASC, then ursinn.asc, then under both names in the\n"
    "directory named by the environment variable TRACEKIT_URSI_DIR, and last in\n"
    "the maps installed with tracekit (../share/tracekit/ursi beside its bin/).\n"
    "Without it foE and foF1 are still predicted and foF2 is not; convert and\n"
    "plot say so once per month on standard error.\n"
    "\n"
    "A file that cannot be opened, read or written is reported on standard\n"
    "error: tracekit: FILE: cannot open \"NAME\": REASON\n"
    "\n"
    "A FILE named - is standard input, and an output named - (-o -) standard\n"
    "output; the line that reports such an output then goes to standard error.\n"
    "An input that is not a regular file (a FIFO, a device, /dev/stdin) is read\n"
    "once, as it comes, and needs its output named: nothing is written beside\n"
    "it.\n";

// A command's part of the help: its lines of the summary and its entry
// under "Commands:" (the name, then the text from column 12).
struct CommandHelp {
    // Compared exactly and with case in command_help_text, so "Convert" finds nothing.
    const char* name;
    // May hold several lines. The last must end with a newline, because help_text joins the
    // summaries without adding a separator.
    const char* summary;
    const char* entry;
};

// The order here is the order of both the summary and the "Commands:" part, since help_text walks
// the table twice. The table is text alone: an entry adds a command to the help, while the
// accepted commands and options are decided by the comparisons in run_form and
// read_form_arguments.
const CommandHelp command_helps[] = {
    {"convert",
     "  tracekit convert FILE...            convert trace data files to PRX files\n"
     "  tracekit convert --dry-run FILE...  check trace data files, write nothing\n"
     "  tracekit convert --json FILE...     the same, one JSON object per file\n"
     "  tracekit convert -o FILE.PRX FILE   convert one file to the PRX file named\n"
     "  tracekit convert -d DIR FILE...     convert into the directory DIR\n"
     "  tracekit convert -                  convert standard input to standard output\n",
     "  convert   converts each FILE as OPTION 1 does, to the PRX file named like\n"
     "            it (ION1.DAT gives ION1.PRX), and shows one line per file,\n"
     "            \"FILE: N records written to PRX-FILE\", or, for a file that\n"
     "            stops at a fatal data error, the message and the line at\n"
     "            fault; the records before it stay in the PRX file. It goes on\n"
     "            with the next file, and when any of several files did not\n"
     "            convert it ends with \"tracekit: K of N files did not\n"
     "            convert\" on standard error. A FILE named XXXX.PRX is\n"
     "            refused, and so are two files that would write one PRX file\n"
     "            and a PRX file that would be a FILE.\n"},
    {"plot",
     "  tracekit plot FILE [-o OUT.svg]     draw the traces of a trace data file\n"
     "  tracekit plot FILE.PRX [--with FILE] [-o OUT.svg]\n"
     "                                      draw the grids of a PRX file\n",
     "  plot      draws every ionogram of FILE, one panel each, as an SVG picture:\n"
     "            virtual height (km) against frequency (MHz), the E, F1 and F2\n"
     "            points as snapped, the observed critical frequencies as solid\n"
     "            lines and the predicted ones as dashed lines. The picture is\n"
     "            OUT.svg (-o), or FILE's name with .svg in place of its\n"
     "            extension; never FILE itself. An OUT ending in .pdf or .png\n"
     "            (any case) is the same picture as a PDF page (96 pixels to\n"
     "            the inch) or a PNG image of its size; a tracekit built\n"
     "            without librsvg writes SVG only and refuses them (install\n"
     "            librsvg2-dev and build it again). A file that stops at a fatal\n"
     "            data error is drawn up to it. Given a PRX file (named\n"
     "            XXXX.PRX, or beginning with count lines) it draws each\n"
     "            record's heights on its grid, as the inversion program reads\n"
     "            them. More than one ionogram: an overview of foE, foF1 and\n"
     "            foF2, observed and predicted, against UT, nights shaded, comes\n"
     "            first.\n"},
    {"check",
     "  tracekit check FILE.PRX...          check that every PRX record is readable\n"
     "  tracekit check --json FILE.PRX...   the same, one JSON object per file\n"
     "  tracekit check FILE.DAT...          check trace data files, warn of slips\n",
     "  check     reads every record of each PRX file as the profile-inversion\n"
     "            program would, and checks its date, counts, grid frequencies\n"
     "            and critical frequencies. One line per file, \"FILE: N\n"
     "            records, all readable\", or one line for the first problem of\n"
     "            each record that has one, \"FILE: record K (line L): WHAT\",\n"
     "            and then \"FILE: N records, K with problems\". A FILE that is\n"
     "            no PRX file by its name or its first lines is a trace data\n"
     "            file: read as OPTION 1 reads it, with the fatal error it stops\n"
     "            at, and a warning, \"FILE: line N: warning: WHAT: \"TEXT\"\", for\n"
     "            each line that is valid but looks like a slip: a height on the\n"
     "            line after its frequency, more values than a line needs, a\n"
     "            comma between digits, a trace ended by a line that is no END,\n"
     "            a height of 0 km or outside 50 to 1000 km, times that do not\n"
     "            increase, station values outside the dialogue's ranges; then\n"
     "            \"FILE: N ionograms, K warnings\". Warnings leave the exit\n"
     "            status alone.\n"},
    {"show",
     "  tracekit show FILE.PRX              list what each PRX record holds\n"
     "  tracekit show --json FILE.PRX       the same, one JSON object per record\n",
     "  show      lists each record of a PRX file: station, time, critical\n"
     "            frequencies, predictions (none for 999.9), and each layer's\n"
     "            grid with its heights (- where no trace point lies); a value\n"
     "            that cannot be read is ? (null in JSON), and the exit status\n"
     "            is then 1.\n"},
    {"scale",
     "  tracekit scale FILE [--port N]      scale the ionograms of FILE in the browser\n",
     "  scale     serves FILE (created when missing) to the scaling page, on\n"
     "            127.0.0.1 only, until Ctrl-C. Its first line is the page's\n"
     "            address with a new access token,\n"
     "            \"http://127.0.0.1:PORT/#token=TOKEN\". Every value is checked\n"
     "            and snapped as the dialogue does it, and every change is in\n"
     "            FILE, whole, at once.\n"},
    {"help",
     "  tracekit help [COMMAND]             show this text, or COMMAND's part of it\n",
     "  help      shows this text, or with a COMMAND its lines of the summary,\n"
     "            its entry here and the options it takes.\n"},
};

// An option's entry under "Options:" (the option, then the text from column
// 22) and the commands that take it: their names between blanks, "*" for
// every command, "" for none (tracekit alone).
struct OptionHelp {
    // The outer blanks matter: a command is looked up as its name with a blank on both sides, so
    // "convert" without them would match no command, while " convert " is found. They also keep a
    // name from matching inside a longer one.
    const char* commands;
    const char* entry;
};

// Listed in the order the help shows them. The table parses nothing, so an option added to
// read_form_arguments needs its entry here, and a change in the forms that take it must be made in
// both places.
const OptionHelp option_helps[] = {
    {"*", "  -h, --help          show this text (after a command too)\n"},
    {"", "      --version       show the version\n"},
    {" convert ",
     "      --dry-run       convert: reads and checks every FILE the same way and\n"
     "                      writes nothing, \"FILE: N records checked, nothing\n"
     "                      written\"\n"},
    {" convert check show ",
     "      --json          convert, check, show: one JSON object per line (JSON\n"
     "                      Lines) instead of the text. convert: one per file,\n"
     "                      \"input\", \"prx\" (null in a dry run), \"ok\", \"records\",\n"
     "                      and when not ok \"message\", \"line\" and \"text\" of the\n"
     "                      line at fault (null where there is none). check: one\n"
     "                      per file, \"input\", \"problems\" (each with its\n"
     "                      \"record\", \"line\", \"group\" and \"message\"), \"ok\",\n"
     "                      \"records\" and \"message\" when the file cannot be read\n"
     "                      to its end; for a trace data file \"ionograms\" in place\n"
     "                      of \"records\", and problems with their \"line\",\n"
     "                      \"severity\" (\"warning\" or \"error\"), \"message\" and\n"
     "                      \"text\". show: one per record, with its \"record\",\n"
     "                      \"first_line\", \"last_line\", \"ok\", \"problems\", and\n"
     "                      the values shown.\n"},
    {" convert ",
     "  -j N, --jobs N      convert: works on N threads (also -jN and --jobs=N),\n"
     "                      by default as many as there are cores: N files at a\n"
     "                      time; with fewer FILEs than N, each large FILE takes\n"
     "                      its share of the N in chunks of its ionograms, with\n"
     "                      the bytes of -j 1. The lines keep the order of the\n"
     "                      FILEs.\n"},
    {" convert plot ",
     "  -o OUT, --output OUT\n"
     "                      plot: the picture's file name, PDF or PNG when it\n"
     "                      ends in .pdf or .png, else SVG; convert: the PRX\n"
     "                      file of the one FILE (also -oOUT and --output=OUT);\n"
     "                      - for standard output (plot: SVG).\n"},
    {" convert ",
     "  -d DIR, --output-dir DIR\n"
     "                      convert: every PRX file in the directory DIR under\n"
     "                      its name from its FILE (also -dDIR and\n"
     "                      --output-dir=DIR).\n"},
    {" plot ",
     "      --with FILE     plot: over a PRX file's grids, the trace points of\n"
     "                      the trace data file FILE's ionograms of the same time.\n"},
    {" plot ",
     "      --own-axes      plot: each panel on its own scales; by default the\n"
     "                      panels share them.\n"},
    {" scale ",
     "      --port N        scale: listens on port N (also --port=N); 0, the\n"
     "                      default, takes a free one.\n"},
    {" convert plot check show scale ", "  --                  ends the options: every argument after it is a FILE.\n"},
};

// Comes last in help_text and is left out of command_help_text. The numbers are written out here
// and do not follow the status constants.
constexpr const char* help_exit_status =
    "Exit status:\n"
    "  0 when everything converted, was drawn or is readable, 1 when a file did\n"
    "  not or is not (or a coefficient map is malformed), 2 for a command line in\n"
    "  error.\n";

// The whole help: usage and summary, description, commands, options and
// exit status.
std::string help_text() {
    // The first operand is made a std::string because two const char* values cannot be added with
    // +. The same holds for the other concatenations here that begin with a literal.
    std::string text = std::string(help_usage) + help_dialogue_line;
    for (const CommandHelp& command : command_helps) text += command.summary;
    // The version lines follow the loop, so --help and --version close the summary whatever
    // commands the table holds.
    text += help_version_lines;
    text += std::string("\n") + help_description + "\nCommands:\n";
    for (const CommandHelp& command : command_helps) text += command.entry;
    text += "\nOptions:\n";
    for (const OptionHelp& option : option_helps) text += option.entry;
    return text + "\n" + help_exit_status;
}

// The help of one command, as `tracekit help COMMAND` shows it: its lines of
// the summary, its entry and the options it takes. Throws UsageError for a
// name that is no command.
std::string command_help_text(const std::string& name) {
    for (const CommandHelp& command : command_helps) {
        if (name != command.name) continue;
        // The summary comes before the entry, each already ending in a newline, so the single "\n"
        // between them makes one blank line.
        std::string text = std::string("Usage:\n") + command.summary + "\n" + command.entry + "\nOptions:\n";
        for (const OptionHelp& option : option_helps) {
            const std::string takers = option.commands;
            // For "show" this picks three entries: the one marked "*", " convert check show " and
            // the one for "--". The entry of --version has an empty list, which contains no name,
            // so it appears in the whole help alone.
            if (takers == "*" || takers.find(" " + name + " ") != std::string::npos) text += option.entry;
        }
        return text;
    }
    // Reached when no entry matched, so a mistyped name ends as a usage error and not as a help
    // text with empty parts.
    throw UsageError("unknown command \"" + name + "\"");
}

// What the arguments of a form asked for.
struct FormArguments {
    // In the order given, with duplicates kept. It can hold "-" and empty strings: the parser
    // accepts both, and each run_ function refuses what its form cannot use.
    std::vector<std::string> files;
    bool dry_run = false;
    bool json = false;
    // 0 can stand for "not given" because read_jobs refuses 0 as a value. run_convert then puts
    // the number of cores in its place.
    int jobs = 0;                   // convert: from -j, 0 when not given
    // Looked at by run_form before any check of the files, so a form asked for help needs no file
    // name.
    bool help = false;
    // An empty value given by the user is refused in option_value, so empty here surely means that
    // the option was absent.
    std::string output_file_name;   // convert: the PRX file, plot: the picture, from -o; empty when not given
    std::string output_directory;   // convert: from --output-dir, empty when not given
    // Refused when given empty, which also lets the parser use a non-empty value as the sign that
    // --with has been seen already.
    std::string with_trace_file;    // plot: from --with, empty when not given
    bool own_axes = false;          // plot: --own-axes
};

// True for the options that name the output file (plot's picture, the PRX
// file of convert): -o, -oFILE, --output, --output=FILE.
bool is_output_option(const std::string& argument) {
    // rfind(text, 0) == 0 tests whether the argument begins with text. "-o" does not match
    // "--output", whose second character is a dash. The long form is tested whole or with its "=",
    // because a bare prefix test for "--output" would also take "--output-dir" and
    // "--output-dir=DIR", which belong to the next function.
    return argument.rfind("-o", 0) == 0 || argument == "--output" || argument.rfind("--output=", 0) == 0;
}

// True for the options that name convert's output directory: -d, -dDIR,
// --output-dir, --output-dir=DIR.
bool is_output_directory_option(const std::string& argument) {
    // "--dry-run" does not match here, since it begins with "--" and not with "-d". Any argument
    // that does begin with "-d" counts, the rest of it being the directory: "-dout" names "out".
    return argument.rfind("-d", 0) == 0 || argument == "--output-dir" || argument.rfind("--output-dir=", 0) == 0;
}

// The value of an option given as "-x VALUE", "-xVALUE", "--long VALUE" or
// "--long=VALUE", taking the next argument when it is apart.
//
//   arguments  the form's arguments
//   k          in/out  the option's index; moved to its value's when apart
//   short_name, long_name  "-x", "--long"
//   value_name  what the value is ("the picture's file name"), for the messages
//
// Throws UsageError when the value is missing or empty.
std::string option_value(const std::vector<std::string>& arguments, std::size_t& k, const std::string& short_name,
                         const std::string& long_name, const std::string& value_name) {
    // Bound to the element before k moves, so it still refers to the option after ++k below. The
    // caller has already found that the argument is one of the four spellings, and the cutting
    // below relies on that.
    const std::string& argument = arguments[k];
    const bool long_form = argument.rfind("--", 0) == 0;
    // The spelling the user chose, so that a message about a missing value names that one.
    const std::string& option = long_form ? long_name : short_name;
    std::string value;
    if (argument == option) {
        // Checked before k moves, so an option at the end of the line gives a message and not a
        // read past the end.
        if (k + 1 >= arguments.size()) throw UsageError("option " + option + " needs " + value_name);
        // The next argument is taken whatever it looks like, which is how "-o -" names standard
        // output. Moving k makes the caller's loop step over the value, which would otherwise be
        // read again as a file name or an option.
        value = arguments[++k];
    } else {
        // The long form has one more character to skip, its "=". "--output=a.svg" is cut at 8 + 1
        // = 9 and "-oa.svg" at 2, and both give "a.svg".
        value = argument.substr(option.size() + (long_form ? 1 : 0));
    }
    // Catches "--output=" as well as an empty argument after "-o". FormArguments relies on this,
    // as it marks an absent option by an empty string.
    if (value.empty()) throw UsageError(value_name + " is empty");
    return value;
}

// True for the options that set convert's number of jobs: -j, -jN, --jobs,
// --jobs=N.
bool is_jobs_option(const std::string& argument) {
    // Tells nothing about whether the number is attached or valid: "-jx" is accepted here and
    // refused later by read_jobs, with a message about the number and not about an unknown option.
    return argument.rfind("-j", 0) == 0 || argument == "--jobs" || argument.rfind("--jobs=", 0) == 0;
}

// Reads the number of jobs of -j: a whole number from 1 to max_jobs. Throws
// UsageError otherwise.
int read_jobs(const std::string& text) {
    constexpr int max_jobs = 4096;
    // The limit of four characters keeps std::stoi within int, so it cannot throw for a long run
    // of digits. It fits max_jobs, which has four digits; a larger maximum would need a longer
    // limit. Signs and blanks fail the digit test, so "+4" is refused, while "0008" passes and
    // gives 8.
    const bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    // Text that is no acceptable number becomes 0, which the range test below refuses, so one
    // message serves for "abc", "0", "4097" and "10000".
    const int jobs = digits ? std::stoi(text) : 0;
    if (jobs < 1 || jobs > max_jobs) {
        throw UsageError("the number of jobs must be a whole number from 1 to " + std::to_string(max_jobs) +
                         ", not \"" + text + "\"");
    }
    return jobs;
}

// Splits the arguments of a form (the form's name excluded)
// into options and file names. Throws UsageError for an unknown option or an
// option that the form does not take.
FormArguments read_form_arguments(const std::string& form, const std::vector<std::string>& arguments) {
    // One pass from left to right, each argument settled by the first branch that fits it.
    // Branches for an option test the form as well, so an option of another form falls through to
    // the last branch: "check -j 2" is refused as unknown for check. Files and options may be
    // mixed in any order until "--".
    FormArguments result;
    bool options_ended = false;
    bool output_named = false;
    bool directory_named = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        // A lone "-" is a file name, as in most tools.
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            // Also takes an empty argument, as its size is below 2, and everything after "--", so
            // "-- -a.dat" gives a file named "-a.dat".
            result.files.push_back(argument);
        } else if (argument == "--") {
            // The "--" itself is not kept as a file. A second one is, because options have ended
            // by then.
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            // Reading goes on after this, so a wrong option later in the line is still reported in
            // place of the help.
            result.help = true;
        } else if (form == "convert" && argument == "--dry-run") {
            result.dry_run = true;
        } else if ((form == "convert" || form == "check" || form == "show") && argument == "--json") {
            result.json = true;
        } else if (form == "convert" && is_jobs_option(argument)) {
            // -j N, --jobs N, -jN, --jobs=N
            const bool attached = argument != "-j" && argument != "--jobs";
            // Used in the message and, further down, to choose how many characters to cut from an
            // attached number: 2 for "-j8", 7 for "--jobs=8".
            const std::string option = argument.rfind("--", 0) == 0 ? "--jobs" : "-j";
            if (!attached && k + 1 >= arguments.size()) throw UsageError("option " + option + " needs a number");
            // k moves in the branch for a separate number alone. When -j is given more than once,
            // each value is checked and the last one counts.
            result.jobs = read_jobs(attached ? argument.substr(option == "-j" ? 2 : std::string("--jobs=").size())
                                             : arguments[++k]);
        } else if (form == "plot" && argument == "--own-axes") {
            result.own_axes = true;
        } else if (form == "plot" && (argument == "--with" || argument.rfind("--with=", 0) == 0)) {
            // Tested before the new value is read, so a second --with is refused even when its own
            // value is missing.
            if (!result.with_trace_file.empty()) throw UsageError("plot draws one trace data file over a PRX file");
            const bool attached = argument != "--with";
            if (!attached && k + 1 >= arguments.size()) throw UsageError("option --with needs a trace data file");
            result.with_trace_file = attached ? argument.substr(std::string("--with=").size()) : arguments[++k];
            if (result.with_trace_file.empty()) throw UsageError("the trace data file name of --with is empty");
        } else if ((form == "plot" || form == "convert") && is_output_option(argument)) {
            const bool plot = form == "plot";
            // Two outputs would leave it unclear which one is meant, so the second is refused and
            // not allowed to replace the first. The message uses the spelling of the second.
            if (output_named) {
                const std::string option = argument.rfind("--", 0) == 0 ? "--output" : "-o";
                throw UsageError(std::string(plot ? "plot draws one picture" : "convert names one PRX file") + "; " +
                                 option + " is given twice");
            }
            // Shared by two forms that differ in wording alone: the value is stored in the same
            // field, and run_plot or run_convert decides what it names.
            result.output_file_name =
                option_value(arguments, k, "-o", "--output", plot ? "the picture's file name" : "the PRX file's name");
            output_named = true;
        } else if (form == "convert" && is_output_directory_option(argument)) {
            // -o and -d together pass here, as each has its own flag. run_convert hands both on in
            // one PrxNaming.
            if (directory_named) throw UsageError("convert writes into one directory; --output-dir is given twice");
            result.output_directory = option_value(arguments, k, "-d", "--output-dir", "the output directory's name");
            directory_named = true;
        } else {
            // Names the form as well, because the same option may be right for another command.
            throw UsageError("unknown option \"" + argument + "\" for " + form);
        }
    }
    return result;
}

// Refuses standard input ("-") named more than once: it can be read once.
void refuse_standard_input_twice(const std::vector<std::string>& files) {
    // Compares names exactly, so "convert - a.dat -" is refused before anything is read. Both
    // callers take several files; show and plot need no such test because they accept one file.
    if (std::count(files.begin(), files.end(), standard_stream_name) > 1) {
        throw UsageError("standard input (-) is named more than once, and it can be read once");
    }
}

// Checks what can be judged from the arguments alone, turns them into ConvertOptions and leaves
// the work to convert_trace_files. The checks come first so that a bad name anywhere in the list
// stops the run before the first file is converted.
int run_convert(const FormArguments& form, std::istream& in, std::ostream& out, std::ostream& err,
                const ProgramSettings& settings) {
    if (form.files.empty()) throw UsageError("convert needs at least one trace data file");
    for (const std::string& file : form.files) {
        if (file.empty()) throw UsageError("a trace data file name is empty");
    }
    refuse_standard_input_twice(form.files);
    ConvertOptions options;
    options.dry_run = form.dry_run;
    options.json = form.json;
    // The choice is made here and not in the parser, so FormArguments can still tell "not given"
    // from a number.
    options.jobs = form.jobs > 0 ? form.jobs : available_cores();
    options.naming = PrxNaming{form.output_file_name, form.output_directory, form.dry_run};
    // A pointer to the caller's stream, not a copy, so the stream must outlive the conversion. It
    // does, as the call below returns before this function ends.
    options.standard_input = &in;
    return convert_trace_files(form.files, options, out, err, settings);
}

// Settles three things in order: where the picture goes, whether the input must be held in memory,
// and whether it is a PRX file. Then it calls the drawing function for that kind. What can be
// refused without the content is refused before hold_input, since an input that can be read once
// is used up by reading it.
int run_plot(const FormArguments& form, std::istream& in, std::ostream& out, std::ostream& err,
             const ProgramSettings& settings) {
    if (form.files.empty()) throw UsageError("plot needs a trace data file or a PRX file");
    if (form.files.size() > 1) {
        throw UsageError("plot draws one trace data file or PRX file, not " + std::to_string(form.files.size()));
    }
    // front() needs a vector that is not empty, which the first check above ensures.
    const std::string& file = form.files.front();
    if (file.empty()) throw UsageError("the file name is empty");
    if (form.with_trace_file == standard_stream_name) {
        throw UsageError("--with reads a trace data file by its name, not standard input");
    }
    const bool standard_input = file == standard_stream_name;
    const bool held = reads_once(file);
    // Without this test the default name would put a picture next to a device or FIFO. Standard
    // input is left out because its default is standard output, set below.
    if (held && !standard_input && form.output_file_name.empty()) {
        throw UsageError("\"" + file + "\" is not a regular file, and its picture would be \"" +
                         derive_picture_file_name(file) +
                         "\" beside it: name the picture with -o OUT.svg, or -o - for standard output");
    }
    std::string picture = form.output_file_name;
    // With no -o, "plot -" writes the picture to standard output, while a named file gets the name
    // that derive_picture_file_name gives.
    if (picture.empty()) picture = standard_input ? standard_stream_name : derive_picture_file_name(file);
    // An input that reads once is read whole, then looked at and drawn.
    std::string content;
    if (held) {
        // An empty result means success and leaves the input in content. Otherwise it is the text
        // of the failure, shown in the same pattern as other file errors, and the run ends with
        // status 1 before any picture is begun.
        const std::string failure = hold_input(file, in, content);
        if (!failure.empty()) {
            err << "tracekit: " << shown_file_name(file, false) << ": " << failure << '\n';
            return 1;
        }
    }
    // derive_prx_file_name needs somewhere to put the name it derives. Here its return value alone
    // matters.
    std::string unused;
    // A held input is judged by its name first and then by the content in memory, because it
    // cannot be opened a second time just to look at it. Other files are left to is_prx_file,
    // which is given the name.
    const bool prx = held ? !derive_prx_file_name(file, unused) || holds_prx_records(content) : is_prx_file(file);
    const std::string shown = shown_file_name(file, false);
    // The pointer is null for a file that was not held. When it is set it refers to the local
    // content, which stays alive because both drawing calls return before this function does.
    PlotOptions options{form.own_axes, form.with_trace_file, held ? &content : nullptr};
    if (prx) return plot_prx_file(shown, picture, options, out, err, settings);
    // This waits until the kind of the input is known, unlike the other refusals. Testing it after
    // the PRX branch means that any --with still present here belongs to a trace data file.
    if (!form.with_trace_file.empty()) {
        throw UsageError("--with draws a trace data file over a PRX file, and \"" + shown + "\" is none");
    }
    return plot_trace_file(shown, picture, options, out, err, settings);
}

// Takes no settings, unlike convert and plot, as nothing it calls is given them. Each file may be
// a PRX file or a trace data file; telling them apart is left to check_prx_files.
int run_check(const FormArguments& form, std::istream& in, std::ostream& out, std::ostream& err) {
    if (form.files.empty()) throw UsageError("check needs at least one PRX file");
    for (const std::string& file : form.files) {
        if (file.empty()) throw UsageError("a PRX file name is empty");
    }
    refuse_standard_input_twice(form.files);
    return check_prx_files(form.files, form.json, in, out, err);
}

// The tests run in this order because front() may be called once the list is known to hold a file.
// With a single name, "-" cannot be repeated.
int run_show(const FormArguments& form, std::istream& in, std::ostream& out, std::ostream& err) {
    if (form.files.empty()) throw UsageError("show needs a PRX file");
    if (form.files.size() > 1) throw UsageError("show lists one PRX file, not " + std::to_string(form.files.size()));
    if (form.files.front().empty()) throw UsageError("the PRX file name is empty");
    return show_prx_file(form.files.front(), form.json, in, out, err);
}

// Runs the form the first argument names.
int run_form(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
             const ProgramSettings& settings) {
    // Needs at least one argument: front() and begin() + 1 are undefined for an empty vector, so
    // the caller must start the dialogue itself when there is none.
    const std::string& first = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (first == "convert" || first == "plot" || first == "check" || first == "show") {
        // The whole command line is read before any form starts, so a wrong option after the last
        // file still stops the run with no file touched.
        const FormArguments form = read_form_arguments(first, rest);
        if (form.help) {
            // Shows the whole help, whichever form was asked. The part for one command comes from
            // "help COMMAND".
            out << help_text();
            return 0;
        }
        if (first == "check") return run_check(form, in, out, err);
        if (first == "show") return run_show(form, in, out, err);
        return first == "convert" ? run_convert(form, in, out, err, settings) : run_plot(form, in, out, err, settings);
    }
    if (first == "help") {
        if (rest.size() > 1) throw UsageError("help shows one command, not " + std::to_string(rest.size()));
        // "help --help" and "help -h" count as asking for the whole text; without this they would
        // be looked up as command names and refused.
        const bool whole = rest.empty() || rest.front() == "--help" || rest.front() == "-h";
        // The text is built completely before it is written, so an unknown name throws with
        // nothing on standard output.
        out << (whole ? help_text() : command_help_text(rest.front()));
        return 0;
    }
    const bool help = first == "--help" || first == "-h";
    if (help || first == "--version") {
        // Refused and not ignored, so "--version convert a.dat" cannot look as if it had converted
        // something.
        if (!rest.empty()) throw UsageError(first + " takes no arguments");
        if (help) {
            out << help_text();
        } else {
            out << "tracekit " << TRACEKIT_VERSION << '\n';
        }
        return 0;
    }
    // Just a choice of wording, since both lines throw. A lone "-" and an empty argument are
    // called unknown commands, the size test also keeping first[0] from being looked at in an
    // empty string.
    if (first.size() > 1 && first[0] == '-') throw UsageError("unknown option \"" + first + "\"");
    throw UsageError("unknown command \"" + first + "\"");
}

}  // namespace

// The one place where exceptions become messages and exit statuses: run_form and the forms below
// it throw, and nothing derived from std::exception leaves this function. The arguments must not
// be empty, as run_form reads the first.
int run_command_line(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err, const ProgramSettings& settings) {
    int status = 0;
    try {
        status = run_form(arguments, in, out, err, settings);
        // Inside the try on purpose: output may sit in a buffer until now, and a refusal here
        // throws, so a run whose results never arrived ends with status 1 even if the form
        // returned 0.
        flush_standard_output(out);
    } catch (const UsageError& failure) {
        // Puts out what the form had already written before the message appears, so the two keep
        // their order on a shared console. It is the plain flush and not flush_standard_output,
        // which could throw again from inside the handler.
        out.flush();
        err << "tracekit: " << failure.what() << " (tracekit --help shows the usage)\n";
        return status_usage_error;
    } catch (const std::exception& failure) {
        out.flush();
        err << "tracekit: " << failure.what() << '\n';
        return status_failed;
    }
    // The form's own result: 0, or 1 when it finished but some file failed.
    return status;
}

}  // namespace tracekit
