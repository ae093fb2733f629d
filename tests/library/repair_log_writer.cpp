// A second viewer for the repair log's tests: adds entries to the log of a
// package from a process of its own.
//   repair_log_writer PACKAGE COUNT TAG   adds COUNT entries, crew TAG
//   repair_log_writer PACKAGE crash       dies between the write and the rename
#include "repair_log.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    heliodex::RepairLog log(args[1]);
    log.lock_timeout_ms = 60'000;
    const bool crash = args[2] == QLatin1String("crash");
    const int count = crash ? 1 : args[2].toInt();
    const QString tag = args.size() > 3 ? args[3] : QStringLiteral("crash");
    try {
        for (int i = 0; i < count; ++i) {
            const auto entry = heliodex::RepairEntry::make(QStringLiteral("T%1-%2").arg(tag).arg(i),
                                                           heliodex::RepairState::Repaired, QDate(2026, 5, 4), tag,
                                                           QStringLiteral("wpis %1").arg(i));
            log.add(entry, [crash] {
                if (crash) std::abort();
            });
        }
    } catch (const heliodex::RepairLogError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
