// The report library as a portfolio: the list is shown at once from the
// catalogue of the last check and then checked against the folder on a worker
// thread, which reads only the packages that changed; a site selector above
// the list narrows it to the inspections of one site.
//
// The specified list (its entries, texts, order, tooltips and ticks) stays
// the main window's; this object only feeds it and shows what the check is
// doing. The selector hides the items of other sites and changes nothing else.
#pragma once

#include "library_check.h"
#include "report_catalogue.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;

namespace heliodex {

class MainWindow;

// The settings member of the site selector; written only when the user
// changes the choice.
inline constexpr const char* LIBRARY_SITE_SETTING = "library_site";

class LibraryPortfolio : public QObject {
    Q_OBJECT
public:
    // Adds the selector and the progress line to the window's library pane.
    // `catalogue` may be null: the library then reads the folder every time.
    LibraryPortfolio(MainWindow& window, std::unique_ptr<ReportCatalogue> catalogue);
    ~LibraryPortfolio() override;

    // Shows `folder`'s listing from the catalogue at once, then checks the
    // folder in the background.
    void show_folder(const QString& folder);
    // Stops the running check; the list stays as it is.
    void stop();
    bool checking() const;
    // The problem of the catalogue, for the pane's info label ("" when none).
    const QString& catalogue_problem() const { return catalogue_problem_; }

    // Brings the selector in line with the list (its sites and counts) and
    // hides the items of the sites not chosen.
    void update_sites();

    QComboBox* site_selector = nullptr;
    QLabel* progress_label = nullptr;

private:
    void check_finished(const LibraryCheck& result);
    void show_progress(int done, int total);
    void apply_site_filter();
    void site_chosen_by_user(int index);
    void set_problem(const QString& problem);

    MainWindow& window_;
    std::unique_ptr<ReportCatalogue> catalogue_;
    LibraryCheckRunner* runner_ = nullptr;
    QString folder_;
    QString catalogue_problem_;
    std::optional<QString> chosen_site_;
};

// The key of an entry's site in the selector: its trimmed site name.
QString library_site_key(const LibraryEntry& entry);

}  // namespace heliodex
