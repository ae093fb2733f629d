// The left pane's two parts, one above the other: the report library (its
// title, hint, folder and list) and the defects (the library's buttons, the
// search and the defect list). The library gives way to the defects: in a
// window too low for both it folds away, leaving its buttons, and comes back
// when the window has room again; the user can fold it and unfold it by
// dragging the handle between them. The defect list never shows fewer than
// DEFECT_ROWS rows.
#pragma once

#include <QSplitter>

class QListWidget;

namespace heliodex {

class LibrarySplit : public QSplitter {
    Q_OBJECT
public:
    static constexpr int DEFECT_ROWS = 5;

    // An empty split in `parent`. The library's and the defects' sections are
    // created in it, the library first, and then named by set_sections: a
    // section built elsewhere and moved in would be restyled all over again.
    explicit LibrarySplit(QWidget* parent = nullptr);
    // `library` above `defects`; `defect_list` is the list in `defects` that
    // keeps its rows.
    void set_sections(QWidget* library, QWidget* defects, QListWidget* defect_list);

    // Whether the library is folded away.
    bool library_folded() const;

    // What the pane needs at least: the defects alone, the library folded.
    QSize minimumSizeHint() const override;

    // The height of a defect-list row of one line, as the list's style draws it.
    static int one_line_row_height(const QListWidget& list);

protected:
    QSplitterHandle* createHandle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The defect list's least height: DEFECT_ROWS rows of one line.
    void keep_defect_rows();
    // Folds the library when the defects would get less than they need;
    // unfolds it again, if it was folded for want of room, once there is room.
    void share();

    QListWidget* defect_list_ = nullptr;
    bool folded_for_room_ = false;
};

}  // namespace heliodex
