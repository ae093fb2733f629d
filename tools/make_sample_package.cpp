// heliodex-make-sample: writes a sample report package of a made-up farm.
//
//   heliodex-make-sample OUT.solpak [--tables N] [--rows N] [--cols N]
//       [--site NAME] [--date YYYY-MM-DD] [--format 1.1|1.2] [--no-model]
//       [--no-images] [--no-report] [--no-logo] [--report-in-project]
//       [--media-limit N] [--created-at ISO] [--seed N] [--follow-up]
//       [--series N [--series-index K]]

#include "sample_package.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// Printed to standard output for --help and to standard error after a usage error. The defaults
// quoted here are only text; the values in effect come from SampleOptions, so a changed default
// has to be edited in both places.
const char* const kUsage =
    "usage: heliodex-make-sample OUT.solpak [options]\n"
    "\n"
    "Writes a sample report package of a made-up photovoltaic farm.\n"
    "\n"
    "options:\n"
    "  --tables N            mounting tables (default 6)\n"
    "  --rows N              rows of modules per table (default 2)\n"
    "  --cols N              modules per row (default 12)\n"
    "  --site NAME           site name (default \"Farma PV Zielona Dolina\")\n"
    "  --date YYYY-MM-DD     inspection date (default 2026-06-14)\n"
    "  --created-at ISO      time the package was made (default: two days later)\n"
    "  --format 1.1|1.2      temperature member names (default 1.2)\n"
    "  --seed N              varies defects and temperatures (default 7)\n"
    "  --media-limit N       analysis images only up to N panels (default 2000)\n"
    "  --no-model            no 3D model\n"
    "  --no-images           no map and analysis images\n"
    "  --no-report           no report document\n"
    "  --no-logo             no logo\n"
    "  --report-in-project   report document inside the project document\n"
    "  --follow-up           the same farm (same options) a year later: some defects\n"
    "                        mended, some new, the rest changed\n"
    "  --series N            one of a series of N inspections of the farm, a few\n"
    "                        months apart: defects appear, grow, get mended, stay\n"
    "  --series-index K      which inspection of the series (0 first, default 0);\n"
    "                        its date is --date moved on by K steps\n"
    "  -h, --help            this text\n";

// Accepts a decimal number from min to max, both included, and writes out only on success.
// std::stoll throws for text without a number and for overflow; both end as false.
bool to_int(const std::string& text, long long min, long long max, long long& out) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 10);
        // stoll stops at the first character it cannot use: "12x" gives 12 with used at 2, but the
        // text has 3 characters, so it is refused.
        if (used != text.size() || v < min || v > max) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the exit code for a wrong command line, so that main can end with a single return
// statement. It differs from the 1 that main returns when writing the package fails.
int fail(const std::string& message) {
    std::fprintf(stderr, "heliodex-make-sample: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object lets the JPEG writer plugin be found.
    QCoreApplication app(argc, argv);

    heliodex::tools::SampleOptions options;
    std::filesystem::path out;
    QString out_text;
    // Needs the application object created above, since Qt takes the list from it.
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const std::string arg = args[i].toStdString();
        // Takes the next argument as the option's value and moves i onto it, so that the loop does
        // not read it again as an option. False when the option is the last argument.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) return false;
            target = args[++i].toStdString();
            return true;
        };
        // The order matters: to_int runs only once value has filled text. On failure target keeps
        // what it held.
        auto number = [&](long long min, long long max, long long& target) {
            std::string text;
            return value(text) && to_int(text, min, max, target);
        };
        long long n = 0;
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--tables") {
            if (!number(0, 100000, n)) return fail("--tables needs a whole number from 0 to 100000");
            options.tables = static_cast<int>(n);
        } else if (arg == "--rows") {
            if (!number(1, 1000, n)) return fail("--rows needs a whole number from 1 to 1000");
            options.rows_per_table = static_cast<int>(n);
        } else if (arg == "--cols") {
            if (!number(1, 10000, n)) return fail("--cols needs a whole number from 1 to 10000");
            options.cols_per_table = static_cast<int>(n);
        } else if (arg == "--seed") {
            // The upper limit is the largest 32-bit unsigned value, so the cast below loses
            // nothing.
            if (!number(0, 4294967295LL, n)) return fail("--seed needs a whole number from 0 to 4294967295");
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--media-limit") {
            if (!number(0, 100000000, n)) return fail("--media-limit needs a whole number");
            options.media_panel_limit = static_cast<int>(n);
        } else if (arg == "--site") {
            if (!value(options.site_name)) return fail("--site needs a name");
        } else if (arg == "--date") {
            // The parsed date serves only as a check, which also refuses impossible days such as
            // 2026-02-30; the text itself is what gets passed on.
            if (!value(text) || !QDate::fromString(QString::fromStdString(text), Qt::ISODate).isValid())
                return fail("--date needs a date written YYYY-MM-DD");
            options.inspection_date = text;
        } else if (arg == "--created-at") {
            if (!value(options.created_at)) return fail("--created-at needs a time");
        } else if (arg == "--format") {
            if (!value(text) || (text != "1.1" && text != "1.2")) return fail("--format takes 1.1 or 1.2");
            options.format_1_1 = text == "1.1";
        } else if (arg == "--no-model") {
            options.with_model = false;
        } else if (arg == "--no-images") {
            options.with_images = false;
        } else if (arg == "--no-report") {
            options.with_report = false;
        } else if (arg == "--no-logo") {
            options.with_logo = false;
        } else if (arg == "--follow-up") {
            options.follow_up = true;
        } else if (arg == "--series") {
            if (!number(1, 1000, n)) return fail("--series needs a whole number from 1 to 1000");
            options.series_count = static_cast<int>(n);
        } else if (arg == "--series-index") {
            if (!number(0, 999, n)) return fail("--series-index needs a whole number from 0 to 999");
            options.series_index = static_cast<int>(n);
        } else if (arg == "--report-in-project") {
            options.report_in_project = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Has to stay behind the known options, as it catches whatever else begins with a
            // dash. An output file with such a name can be given as ./-name.
            return fail("unknown option " + arg);
        } else if (out.empty()) {
            // The text is kept for the summary line. An empty argument leaves out empty and so
            // ends at the check after the loop.
            out_text = args[i];
            out = std::filesystem::path(out_text.toStdWString());
        } else {
            return fail("only one output file may be given");
        }
    }
    if (out.empty()) return fail("no output file given");
    // Checked after the loop because the two options may come in either order. With --series 4 the
    // indexes 0 to 3 pass; index 0 passes whatever the count is.
    if (options.series_index > 0 && options.series_index >= options.series_count)
        return fail("--series-index must be below the --series count");

    // Widened before multiplying: the largest values the options allow give 100000 * 1000 * 10000
    // = 10^12, too much for a 32-bit int. 6 tables of 2 rows with 12 modules give 144 panels.
    const long long panels = static_cast<long long>(options.tables) * options.rows_per_table * options.cols_per_table;
    if (panels > 10000000) return fail("more than 10,000,000 panels is not supported");
    // A steady clock, so that a change of the system time during the run cannot distort the
    // duration.
    const auto start = std::chrono::steady_clock::now();
    try {
        heliodex::tools::write_sample_package(out, options);
    } catch (const std::exception& e) {
        // The command line was accepted by now, so the message comes without the usage text.
        std::fprintf(stderr, "heliodex-make-sample: %s\n", e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With an error code file_size does not throw, which matters here outside the try block. If
    // the size cannot be read, the summary shows 0.0 MB and the exit code is still 0.
    std::error_code ec;
    const auto size = std::filesystem::file_size(out, ec);
    // The closing note appears only when images were wanted and the count is above the limit: with
    // a limit of 2000 it is missing at 2000 panels and present at 2001.
    std::printf("%s: %lld panels, %.1f MB, %.1f s%s\n", out_text.toLocal8Bit().constData(), panels,
                ec ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0), seconds,
                options.with_images && panels > options.media_panel_limit ? " (no per-panel images above the media limit)"
                                                                          : "");
    return 0;
}
