// The card's ΔTn line: inside the metrics box, whose text and the card's
// layout stay as they are.
#include "panel_card.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace heliodex;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(PanelCardSeverity, LineAtTheFootOfTheMetricsBoxOnlyWithARule) {
    PanelCard card;
    card.resize(420, 900);
    card.show();
    const JsonPtr panel = parse_json(R"({"panel_id": "X", "temperature": {"max_c": 60, "reference_c": 45}})", "p");
    card.show_panel(panel);
    settle();
    const QString metrics = card.metrics->text();
    const int plain_height = card.metrics->height();
    EXPECT_TRUE(card.severity->isHidden());
    EXPECT_EQ(card.widget()->layout()->count(), 17);

    struct Case {
        std::optional<SeverityRule> rule;
        const char* line;  // nullptr: hidden
    } cases[] = {
        {SeverityRule{750.0, {}}, "ΔTn: 20.0 °C    Klasa: pilna naprawa"},
        {SeverityRule{1000.0, {}}, "ΔTn: 15.0 °C    Klasa: naprawa planowa"},
        {SeverityRule{}, "Brak nasłonecznienia w raporcie — klasa nieokreślona."},
        {std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        card.set_severity(c.rule);
        settle();
        EXPECT_EQ(card.metrics->text(), metrics);
        EXPECT_EQ(card.widget()->layout()->count(), 17);
        if (!c.line) {
            EXPECT_TRUE(card.severity->isHidden());
            EXPECT_EQ(card.metrics->height(), plain_height);
            continue;
        }
        EXPECT_EQ(card.severity->text(), QString::fromUtf8(c.line));
        ASSERT_FALSE(card.severity->isHidden());
        // Inside the box, below its three lines: the box grew by the line.
        EXPECT_TRUE(card.metrics->rect().contains(card.severity->geometry()));
        EXPECT_GE(card.metrics->height(), plain_height + card.severity->height());
    }
    // A panel shown later takes the rule that is set.
    card.set_severity(SeverityRule{1000.0, {}});
    card.show_panel(parse_json(R"({"temperature": {"delta_reference_c": 3}})", "p"));
    EXPECT_EQ(card.severity->text(), QStringLiteral("ΔTn: 3.0 °C    Klasa: obserwacja"));
}
