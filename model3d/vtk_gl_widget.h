// The VTK render window embedded in a Qt 6 widget.
//
// How it works: the widget is a QOpenGLWidget that owns a
// vtkGenericOpenGLRenderWindow. VTK renders with the widget's own OpenGL
// context into VTK's own framebuffer objects; whenever VTK asks for its
// context to be made current, the widget's context is made current on the
// surface Qt created for it. In paintGL the picture VTK drew last is copied
// (blitted) into Qt's framebuffer object, rendering it first when a render is
// pending; Qt then composes it with the rest of the window. The window follows
// the widget's size in device pixels.
//
// Input goes through a vtkGenericRenderWindowInteractor: Qt's mouse, wheel,
// key, enter/leave and resize events are translated into VTK events, so that
// interactor styles, event observers with priorities and pickers work as in
// any VTK application. The interactor never renders on its own: its render
// requests schedule a repaint of the widget.
#pragma once

#include <QOpenGLWidget>

#include <exception>
#include <memory>

class vtkGenericOpenGLRenderWindow;
class vtkGenericRenderWindowInteractor;

namespace heliodex {

class VtkGLWidget : public QOpenGLWidget {
public:
    explicit VtkGLWidget(QWidget* parent = nullptr);
    ~VtkGLWidget() override;

    vtkGenericOpenGLRenderWindow* render_window() const;
    vtkGenericRenderWindowInteractor* interactor() const;

    // Renders the scene now when the OpenGL context is ready and the widget
    // is shown (otherwise at the next paint) and schedules a repaint that
    // shows the new picture.
    void render_now();

    // Size of the render window in device pixels.
    QSize device_size() const;

    // The largest texture side the OpenGL context takes, or 0 before the
    // context exists.
    int max_texture_size() const;

    // Observers must not throw through VTK: they hand a failure to the widget,
    // which raises it again once VTK has finished dispatching the event, so
    // that it reaches Qt's event handling like any other failure.
    void defer_failure(std::exception_ptr failure);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Sends one event to the interactor and raises a deferred failure.
    void invoke(unsigned long event_id, void* call_data);

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace heliodex
