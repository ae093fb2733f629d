/*
 * Holds the program's look and the helpers that turn its name, icon files and pictures into Qt
 * objects. The style sheet is one constant text. app_icon() finds its files through
 * beside_program(), so both depend on an application object having been created, while app_title()
 * needs only its two constants. Nothing here keeps state between calls: each icon request looks at
 * the disk again.
 */
#include "app_style.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace heliodex {

// Between rules of equal weight the later one wins, so the order of this text matters: the second
// QComboBox::down-arrow rule replaces the border triangle of the first with an image, and would
// lose to it if moved above. For vertical scroll bars a later rule adds 10px of padding at both
// ends, matching the 10px height of the arrow buttons, and subcontrol-origin: border lets the
// buttons sit in that strip. The url(:/style/...) images come from Qt resources, not from files on
// disk.
const char* const APP_QSS = R"(
QMainWindow, QWidget { background: #111d27; color: #e7edf3; font-family: "Segoe UI"; font-size: 10pt; }
QMenuBar { background: #111c27; color: #e7edf3; padding: 4px 6px; border-bottom: 1px solid #263543; }
QMenuBar::item { padding: 6px 10px; border-radius: 5px; }
QMenuBar::item:selected { background: #1d2a37; }
QMenu { background: #16212c; color: #e7edf3; border: 1px solid #334351; }
QMenu::item:selected { background: #253748; }
QPushButton { background: #1b2a36; border: 1px solid #344758; border-radius: 8px; padding: 8px 12px; color: #f2f6f9; font-weight: 600; }
QPushButton:hover { background: #243746; border-color: #566b7c; }
QPushButton:pressed { background: #16232d; }
QComboBox, QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox { background: #111d27; color: #f0f5f8; border: 1px solid #4a6274; border-radius: 7px; padding: 7px 9px; selection-background-color: #d9852f; selection-color: white; }
QComboBox:hover, QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover { border-color: #6b879a; background: #162631; }
QComboBox:focus, QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid #e08a34; background: #162631; }
QLineEdit:read-only, QTextEdit:read-only, QPlainTextEdit:read-only { background: #111d27; color: #aebdca; border: 1px solid #304655; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled { background: #111d27; color: #718493; border: 1px solid #2b3e4c; }
QComboBox::drop-down { border: none; width: 26px; }
QComboBox::down-arrow { image: none; border-left: 5px solid transparent; border-right: 5px solid transparent; border-top: 6px solid #d7e0e6; margin-right: 8px; }
QComboBox QAbstractItemView { background: #17232e; color: #eef4f8; selection-background-color: #30495d; }
QListWidget { background: #111d27; border: 1px solid #2c3b48; border-radius: 10px; padding: 5px; outline: 0; }
QListWidget::item { padding: 9px 8px; border-radius: 7px; margin: 2px 0; }
QListWidget::item:selected { background: #263c4d; color: white; }
QListWidget::item:hover { background: #1c2d3a; }
QTableWidget { background: #111d27; alternate-background-color: #14232e; color: #e8eef3; gridline-color: #2d4050; border: 1px solid #2d4050; border-radius: 8px; }
QHeaderView::section { background: #182733; color: #e9eff4; border: none; border-right: 1px solid #304452; border-bottom: 1px solid #304452; padding: 7px; font-weight: 700; }
QCheckBox { spacing: 8px; color: #e8eef3; padding: 3px 2px; }
QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid #6f8799; border-radius: 4px; background: #0b151d; }
QCheckBox::indicator:hover { border-color: #d9852f; background: #13212c; }
QCheckBox::indicator:checked { background: #d9852f; border-color: #f0a45a; }
QCheckBox::indicator:checked:hover { background: #e69443; }
QCheckBox::indicator:disabled { background: #18232d; border-color: #3a4c59; }
QRadioButton { spacing: 8px; color: #e8eef3; }
QRadioButton::indicator { width: 18px; height: 18px; border: 2px solid #6f8799; border-radius: 9px; background: #0b151d; }
QRadioButton::indicator:checked { background: #d9852f; border: 5px solid #243541; }
QGroupBox { border: 1px solid #2d3f4d; border-radius: 10px; margin-top: 10px; padding-top: 8px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }
QStatusBar { background: #101a23; color: #92a4b3; border-top: 1px solid #263541; }
QSplitter::handle { background: #1d2b36; width: 2px; }
QScrollBar:vertical { background: #111b24; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: #3a4c5a; border-radius: 5px; min-height: 28px; }
QToolTip { background: #182632; color: #f3f6f8; border: 1px solid #425564; }
/* States and parts the rules above leave to the toolkit: disabled buttons; the
   combo box's arrow (the border triangle above comes out as a square); scroll
   bars of both directions with their arrows. */
QPushButton:disabled { background: #142029; color: #5f7282; border-color: #26343f; }
QComboBox::down-arrow { image: url(:/style/combo_down.png); border: none; width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: none; }
QScrollBar:vertical { padding: 10px 0; }
QScrollBar:horizontal { background: #111b24; height: 10px; margin: 0; padding: 0 10px; }
QScrollBar::handle:horizontal { background: #3a4c5a; border-radius: 5px; min-width: 28px; }
QScrollBar::handle:hover { background: #4a6274; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollBar::add-line, QScrollBar::sub-line { background: #16232e; border: none; subcontrol-origin: border; }
QScrollBar::add-line:vertical { height: 10px; subcontrol-position: bottom; }
QScrollBar::sub-line:vertical { height: 10px; subcontrol-position: top; }
QScrollBar::add-line:horizontal { width: 10px; subcontrol-position: right; }
QScrollBar::sub-line:horizontal { width: 10px; subcontrol-position: left; }
QScrollBar::up-arrow { image: url(:/style/scroll_up.png); width: 6px; height: 4px; }
QScrollBar::down-arrow { image: url(:/style/scroll_down.png); width: 6px; height: 4px; }
QScrollBar::left-arrow { image: url(:/style/scroll_left.png); width: 4px; height: 6px; }
QScrollBar::right-arrow { image: url(:/style/scroll_right.png); width: 4px; height: 6px; }
QAbstractScrollArea::corner { background: #111b24; }
)";

// version_text() can be printed before an application object exists, so this is built from the
// constants and not from QCoreApplication's name and version.
QString app_title() { return QString::fromUtf8(APP_NAME) + ' ' + QString::fromUtf8(VERSION); }

// The folder is that of the executable, not the one the program was started in, and is known only
// once a QCoreApplication exists. The file itself is not checked for; an absolute `name` comes
// back as it is.
QString beside_program(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

QIcon app_icon() {
    // Tried in order: the PNG is looked at only when the .ico is absent or cannot be read.
    for (const char* name : {"heliodex.ico", "logo.png"}) {
        const QString path = beside_program(QString::fromLatin1(name));
        if (!QFileInfo::exists(path)) continue;
        QIcon icon(path);
        // A QIcon made from a file name is not null even when the file cannot be decoded; an icon
        // without sizes shows that case and sends the loop on to the next name.
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    }
    return QIcon();
}

// Example: a 400x200 image for a 100x100 box at ratio 1.5 is scaled to fit 150x150 device pixels,
// which gives 150x75, and is drawn as 100x50 logical pixels. An image smaller than the box is
// enlarged.
QPixmap fit_image(const QPixmap& image, QSize box, qreal ratio) {
    if (image.isNull()) return image;
    // A ratio below 1, zero included, would shrink the target under the box's own size or to
    // nothing.
    if (ratio < 1) ratio = 1;
    QPixmap out = image.scaled(QSize(qRound(box.width() * ratio), qRound(box.height() * ratio)), Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    // Without the ratio on the result, the example would be drawn 150x75 logical pixels large and
    // overflow its box.
    out.setDevicePixelRatio(ratio);
    return out;
}

}  // namespace heliodex
