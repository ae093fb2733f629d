// The repair log's section of the card on its own: what it offers with and
// without a log, and that it says where the log is kept.
#include "repair_log.h"
#include "repair_log_section.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;

namespace {

TEST(RepairLogSection, WithoutALogOrAPanelNothingCanBeWritten) {
    RepairLogSection s;
    EXPECT_EQ(s.state_label->text(), QStringLiteral("Otwórz raport, aby prowadzić dziennik napraw."));
    EXPECT_FALSE(s.save_btn->isEnabled());
    EXPECT_FALSE(s.save_entry());
    QTemporaryDir dir;
    s.set_log(std::make_shared<RepairLog>(dir.filePath(QStringLiteral("f.solpak"))));
    s.show_panel(QString());
    EXPECT_FALSE(s.save_btn->isEnabled());
    s.show_panel(QStringLiteral("A-1"), QStringLiteral("DO NAPRAWY"));
    EXPECT_TRUE(s.save_btn->isEnabled());
    EXPECT_EQ(s.package_label->text(), QStringLiteral("Stan serwisowy według pakietu: DO NAPRAWY"));
    QStringList states;
    for (int i = 0; i < s.state_box->count(); ++i) states << s.state_box->itemText(i);
    EXPECT_EQ(states, (QStringList{"naprawiono", "sprawdzono — bez usterki", "do ponownej kontroli"}));
}

// A package whose folder cannot be written (here a "folder" that is a file):
// the card says the log is kept in the cache, and the entry is kept there.
TEST(RepairLogSection, SaysWhenTheLogIsKeptInTheCache) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plik")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString package = dir.filePath(QStringLiteral("plik/Farma.solpak"));
    QFile::remove(repair_log_cache_path(package));
    RepairLogSection s;
    s.set_log(std::make_shared<RepairLog>(package));
    s.show_panel(QStringLiteral("A-1"));
    EXPECT_TRUE(s.notice->isVisibleTo(&s));
    EXPECT_TRUE(s.notice->text().contains(QStringLiteral("pamięci podręcznej"))) << s.notice->text().toStdString();
    QSignalSpy added(&s, &RepairLogSection::entryAdded);
    s.crew_edit->setText(QStringLiteral("  Ekipa 2 "));
    s.note_edit->setText(QStringLiteral("sprawdzono złącza"));
    s.state_box->setCurrentIndex(2);
    ASSERT_TRUE(s.save_entry());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][1].toString(), QStringLiteral("Ekipa 2"));
    EXPECT_TRUE(s.state_label->text().startsWith(QStringLiteral("Stan w dzienniku: do ponownej kontroli")));
    const RepairLogFile cached = read_repair_log_file(repair_log_cache_path(package));
    ASSERT_EQ(cached.entries.size(), 1u);
    EXPECT_EQ(cached.entries[0].note, QStringLiteral("sprawdzono złącza"));
    EXPECT_EQ(cached.entries[0].state, RepairState::Recheck);
    QFile::remove(repair_log_cache_path(package));
}

}  // namespace
