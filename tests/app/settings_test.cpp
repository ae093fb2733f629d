#include "app_fixtures.h"
#include "modal_watcher.h"
#include "settings.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

QStringList member_names(const JsonValue& obj) {
    QStringList out;
    for (const auto& m : obj.GetObject()) out << QString::fromUtf8(m.name.GetString());
    return out;
}

}  // namespace

TEST(Settings, DefaultsWithoutAFile) {
    remove_settings();
    auto config = load_app_config();
    EXPECT_EQ(member_names(*config), QStringList({"reports_folder", "recent_reports", "last_report"}));
    EXPECT_STREQ((*config)["reports_folder"].GetString(), "");
    EXPECT_TRUE((*config)["recent_reports"].IsArray());
    EXPECT_EQ(settings_file(), QDir(home_dir()).filePath(".zeltrak/heliodex/viewer_config.json"));
}

TEST(Settings, UnreadableFilesGiveDefaultsAndAreReplacedByTheNextWrite) {
    for (const char* text : {"{not json", "[1, 2]", "\xEF\xBB\xBF{\"reports_folder\": \"x\"}", "\"text\""}) {
        write_settings_text(text);
        auto config = load_app_config();
        EXPECT_STREQ((*config)["reports_folder"].GetString(), "") << text;
        ASSERT_TRUE(save_app_config(*config));
        EXPECT_EQ(read_settings_text(), "{\n  \"reports_folder\": \"\",\n  \"recent_reports\": [],\n  \"last_report\": \"\"\n}");
    }
}

TEST(Settings, OtherMembersSurviveAndFollowTheKnownOnes) {
    write_settings_text(R"({"okno": {"x": 1}, "last_report": "a.solpak", "reports_folder": "D:\\Raporty ąę"})");
    auto config = load_app_config();
    EXPECT_EQ(member_names(*config), QStringList({"reports_folder", "recent_reports", "last_report", "okno"}));
    ASSERT_TRUE(save_app_config(*config));
    EXPECT_EQ(read_settings_text(), QString::fromUtf8("{\n  \"reports_folder\": \"D:\\\\Raporty ąę\",\n  \"recent_reports\": [],\n"
                                                      "  \"last_report\": \"a.solpak\",\n  \"okno\": {\n    \"x\": 1\n  }\n}"));
}

TEST(Settings, RecentListKeepsThirtyNewestWithoutDuplicates) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto window = make_window(folder.path());
    for (int i = 0; i < 31; ++i) window->remember_opened_report(QString("/raporty/r%1.solpak").arg(i));
    auto config = load_app_config();
    const auto& recent = (*config)["recent_reports"];
    ASSERT_EQ(recent.Size(), 30u);
    EXPECT_STREQ(recent[0].GetString(), "/raporty/r30.solpak");
    EXPECT_STREQ(recent[29].GetString(), "/raporty/r1.solpak");
    window->remember_opened_report("/raporty//./r10.solpak/");
    config = load_app_config();
    EXPECT_EQ((*config)["recent_reports"].Size(), 30u);
    EXPECT_STREQ((*config)["recent_reports"][0].GetString(), "/raporty/r10.solpak");
    EXPECT_STREQ((*config)["recent_reports"][1].GetString(), "/raporty/r30.solpak");
    EXPECT_STREQ((*config)["last_report"].GetString(), "/raporty/r10.solpak");
    int count = 0;
    for (const auto& e : (*config)["recent_reports"].GetArray()) count += QString(e.GetString()) == "/raporty/r10.solpak";
    EXPECT_EQ(count, 1);
}

TEST(Settings, NativePathForm) {
#ifndef Q_OS_WIN
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c.solpak", "/a/b/c.solpak"}, {"/a/b/", "/a/b"}, {"a/../b.solpak", "a/../b.solpak"},
        {"./x.solpak", "x.solpak"},            {"/Raporty/X.SOLPAK", "/Raporty/X.SOLPAK"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(native_path(in), QString(out)) << in;
#else
    EXPECT_EQ(native_path("C:/Raporty//a/./b.solpak"), "C:\\Raporty\\a\\b.solpak");
#endif
}

TEST(Settings, WindowsFolderRules) {
    const QByteArray appdata = qgetenv("APPDATA"), local = qgetenv("LOCALAPPDATA");
    QTemporaryDir a, l;
    qputenv("APPDATA", a.path().toUtf8());
    qputenv("LOCALAPPDATA", l.path().toUtf8());
    EXPECT_EQ(app_config_dir_for(true), QDir(a.path()).filePath("ZELTRAK/Heliodex"));
    qputenv("APPDATA", "");
    EXPECT_EQ(app_config_dir_for(true), QDir(l.path()).filePath("ZELTRAK/Heliodex"));
    EXPECT_TRUE(QDir(QDir(l.path()).filePath("ZELTRAK/Heliodex")).exists());
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(app_config_dir_for(true), QDir(home_dir()).filePath("ZELTRAK/Heliodex"));
    qputenv("APPDATA", appdata);
    qputenv("LOCALAPPDATA", local);
}

TEST(Settings, FolderThatCannotBeMadeMovesTheFileHome) {
    QDir(home_dir()).removeRecursively();
    QDir().mkpath(home_dir());
    QFile blocker(QDir(home_dir()).filePath(".zeltrak"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(app_config_path(), QDir(home_dir()).filePath("viewer_config.json"));
    auto config = load_app_config();
    EXPECT_TRUE(save_app_config(*config));
    EXPECT_TRUE(QFile::exists(QDir(home_dir()).filePath("viewer_config.json")));
    QFile::remove(QDir(home_dir()).filePath("viewer_config.json"));
    blocker.remove();
}
