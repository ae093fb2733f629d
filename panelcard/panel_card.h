// The card of the selected panel: the right-hand pane of the main window.
#pragma once

#include "json.h"

#include <QScrollArea>

#include <filesystem>
#include <optional>

namespace heliodex {

class PanelCard : public QScrollArea {
    Q_OBJECT
public:
    explicit PanelCard(QWidget* parent = nullptr);

    // The working directory image paths are resolved against; none clears it.
    void set_base_dir(const std::optional<std::filesystem::path>& base_dir);
    // Shows one panel record; anything that is not an object is ignored.
    void show_panel(const JsonPtr& panel);
};

}  // namespace heliodex
