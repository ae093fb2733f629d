/*
 * Turns Qt's paint, resize and input callbacks into work for a VTK render window and its
 * interactor. The constructor creates both and answers VTK's questions about the context through
 * observers; rendering stays shut off until initializeGL has a context to hand over. Render
 * requests meet in one pending flag, which paintGL or render_now clears after drawing, so a paint
 * with nothing pending and an unchanged size merely copies the last picture. Input handlers first
 * store position and modifiers in the interactor and then send the event through invoke, which
 * also carries observer failures back to Qt.
 */
#include "vtk_gl_widget.h"

#include "vtk_command.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <qopengl.h>
#include <QSurface>
#include <QWheelEvent>

#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkOpenGLState.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <string>

namespace heliodex {

namespace {

// X11 key names that VTK's interactor styles compare against.
const char* keysym_for(int key) {
    // A null result sends set_key_info on to the typed character, so letters and digits need no
    // entry here.
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "KP_Enter";
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Space: return "space";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Backspace: return "BackSpace";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_PageUp: return "Prior";
    case Qt::Key_PageDown: return "Next";
    case Qt::Key_Shift: return "Shift_L";
    case Qt::Key_Control: return "Control_L";
    case Qt::Key_Alt: return "Alt_L";
    case Qt::Key_Plus: return "plus";
    case Qt::Key_Minus: return "minus";
    default: return nullptr;
    }
}

}  // namespace

struct VtkGLWidget::Impl {
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
    vtkSmartPointer<vtkGenericRenderWindowInteractor> interactor;
    QSurface* surface = nullptr;  // the surface Qt made the widget's context current on
    // Starts true so that the first paint renders instead of copying an empty framebuffer.
    bool render_pending = true;
    // Set while paintGL renders: the frame event of that render must not call update(), or each
    // such paint would schedule another.
    bool in_paint = false;
    // Angle units not yet sent as a whole wheel step; the sign gives the direction.
    int wheel_remainder = 0;
    std::exception_ptr deferred;  // a failure raised inside a VTK observer
    QMetaObject::Connection context_cleanup;
    int max_texture_size = 0;
};

VtkGLWidget::VtkGLWidget(QWidget* parent) : QOpenGLWidget(parent), d(std::make_unique<Impl>()) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and VTK would get no hover
    // movement.
    setMouseTracking(true);
    setMinimumSize(16, 16);

    d->window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    // Nothing can be drawn until Qt has created the OpenGL context.
    d->window->SetReadyForRendering(false);
    // The picture stays in VTK's framebuffer; paintGL copies it into Qt's.
    d->window->SetFrameBlitModeToNoBlit();
    d->window->SetMultiSamples(0);
    // The context belongs to Qt, so VTK must not destroy it.
    d->window->SetOwnContext(false);

    d->interactor = vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
    d->interactor->SetRenderWindow(d->window);
    // The interactor only asks for renders; the widget decides when to draw.
    d->interactor->EnableRenderOff();

    // The observers live in objects that Impl holds, so they keep plain pointers to it and to the
    // widget.
    Impl* impl = d.get();
    observe(d->window, vtkCommand::WindowMakeCurrentEvent, [this, impl](vtkObject*, unsigned long, void*) {
        // Only our own context on its saved surface: making the widget current
        // through QOpenGLWidget::makeCurrent would rebind Qt's framebuffer.
        QOpenGLContext* ctx = context();
        if (ctx && impl->surface && QOpenGLContext::currentContext() != ctx) ctx->makeCurrent(impl->surface);
    });
    // VTK reads the answer from the bool behind the call data. Before Qt has created a context the
    // answer is false.
    observe(d->window, vtkCommand::WindowIsCurrentEvent, [this](vtkObject*, unsigned long, void* data) {
        if (data) {
            *static_cast<bool*>(data) = context() && QOpenGLContext::currentContext() == context();
        }
    });
    observe(d->window, vtkCommand::WindowFrameEvent, [this, impl](vtkObject*, unsigned long, void*) {
        // A render outside paintGL: show its picture at the next paint.
        if (!impl->in_paint) update();
    });
    observe(d->window, vtkCommand::WindowSupportsOpenGLEvent, [](vtkObject*, unsigned long, void* data) {
        if (data) *static_cast<int*>(data) = 1;
    });
    observe(d->window, vtkCommand::WindowIsDirectEvent, [](vtkObject*, unsigned long, void* data) {
        if (data) *static_cast<int*>(data) = 1;
    });
    // The interactor raises RenderEvent even with its rendering switched off. Several requests
    // before the next paint cost one render, since they only set the same flag.
    observe(d->interactor, vtkCommand::RenderEvent, [this, impl](vtkObject*, unsigned long, void*) {
        impl->render_pending = true;
        update();
    });
}

// The cleanup handler uses Impl, which is gone once this destructor ends, so it is disconnected
// first and its work is done here instead.
VtkGLWidget::~VtkGLWidget() {
    // The context outlives this destructor (QOpenGLWidget deletes it later).
    QObject::disconnect(d->context_cleanup);
    // Free VTK's OpenGL resources while the context still exists.
    if (context() && d->window->GetReadyForRendering()) {
        makeCurrent();
        d->window->ReleaseGraphicsResources(d->window);
        d->window->SetReadyForRendering(false);
        doneCurrent();
    }
}

vtkGenericOpenGLRenderWindow* VtkGLWidget::render_window() const { return d->window; }
vtkGenericRenderWindowInteractor* VtkGLWidget::interactor() const { return d->interactor; }

// Rounds to the nearest pixel and never returns a side below 1. At a ratio of 1.25, a widget of
// 801 × 600 gives 1001 × 750.
QSize VtkGLWidget::device_size() const {
    const double dpr = devicePixelRatioF();
    return QSize(std::max(1, int(std::lround(width() * dpr))), std::max(1, int(std::lround(height() * dpr))));
}

void VtkGLWidget::render_now() {
    // A widget that is not shown (the other page of the view stack) draws
    // when it is shown: its paint renders the pending picture.
    if (d->window->GetReadyForRendering() && context() && isValid() && isVisible()) {
        const QSize s = device_size();
        d->window->SetSize(s.width(), s.height());
        d->window->Render();
        // The paint scheduled below then only copies this picture, unless the size changes before
        // it.
        d->render_pending = false;
    } else {
        d->render_pending = true;
    }
    update();
}

int VtkGLWidget::max_texture_size() const { return d->max_texture_size; }

// Qt calls this again when the widget gets a new context, for example after moving to another
// top-level window, so everything tied to the context is set anew here.
void VtkGLWidget::initializeGL() {
    d->surface = context()->surface();
    GLint max_texture = 0;
    context()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    d->max_texture_size = int(max_texture);
    // Drops the handler of an earlier context, so that one connection at most is active.
    QObject::disconnect(d->context_cleanup);
    // VTK's textures, buffers and shaders belong to the old context and can be freed only while it
    // still exists and is current. Clearing the ready flag afterwards keeps paintGL and render_now
    // from drawing until initializeGL runs again.
    d->context_cleanup = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (!d->window->GetReadyForRendering()) return;
        if (context() && d->surface) context()->makeCurrent(d->surface);
        d->window->ReleaseGraphicsResources(d->window);
        d->window->SetReadyForRendering(false);
    });
    d->window->SetReadyForRendering(true);
    d->window->InitializeFromCurrentContext();
    d->window->SetMapped(1);
    d->window->SetIsDirect(1);
    d->window->SetSupportsOpenGL(1);
    const QSize s = device_size();
    d->window->SetSize(s.width(), s.height());
    d->interactor->UpdateSize(s.width(), s.height());
    d->render_pending = true;
}

// The arguments are ignored in favour of device_size(), so the size set here is rounded exactly as
// the one paintGL compares with. The interactor needs it too, as it flips y by its own height.
void VtkGLWidget::resizeGL(int, int) {
    const QSize s = device_size();
    d->window->SetSize(s.width(), s.height());
    d->interactor->UpdateSize(s.width(), s.height());
    d->interactor->InvokeEvent(vtkCommand::ConfigureEvent, nullptr);
    d->render_pending = true;
}

void VtkGLWidget::paintGL() {
    if (!d->window->GetReadyForRendering()) return;
    const QSize s = device_size();
    vtkOpenGLState* state = d->window->GetState();
    // Leave Qt's OpenGL state as it was found.
    state->Reset();
    // Comes after Reset, which discards VTK's cached idea of the state, so that the values saved
    // for Pop are those Qt left.
    state->Push();
    // The size check also catches a changed pixel ratio: a widget 800 wide going from ratio 1 to
    // 1.5 needs 1200 pixels, and the old picture no longer fits.
    if (d->render_pending || s.width() != d->window->GetSize()[0] || s.height() != d->window->GetSize()[1]) {
        d->window->SetSize(s.width(), s.height());
        d->in_paint = true;
        d->window->Render();
        d->in_paint = false;
        d->render_pending = false;
    }
    // Bound after the render, which uses VTK's own framebuffers. Qt's target is an object of its
    // own, not framebuffer 0.
    state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    d->window->BlitDisplayFramebuffer();
    // The picture is opaque whatever alpha VTK left in it.
    state->vtkglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    // Only alpha is writable at this point, so the clear sets it to 1 and leaves the copied
    // colours alone.
    state->vtkglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    state->vtkglClear(GL_COLOR_BUFFER_BIT);
    state->vtkglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    state->Pop();
}

namespace {

void set_mouse_info(vtkGenericRenderWindowInteractor* iren, const QWidget* w, QPointF pos,
                    Qt::KeyboardModifiers mods, int repeat = 0) {
    const double dpr = w->devicePixelRatioF();
    const int x = int(std::lround(pos.x() * dpr));
    const int y = int(std::lround(pos.y() * dpr));
    iren->SetEventInformationFlipY(x, y, (mods & Qt::ControlModifier) ? 1 : 0, (mods & Qt::ShiftModifier) ? 1 : 0,
                                   0, repeat);
    // Set separately because the call above has no parameter for Alt.
    iren->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
}

// Other buttons give NoEvent, which makes the handlers pass the event to the base class.
unsigned long press_event(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return vtkCommand::LeftButtonPressEvent;
    case Qt::MiddleButton: return vtkCommand::MiddleButtonPressEvent;
    case Qt::RightButton: return vtkCommand::RightButtonPressEvent;
    default: return vtkCommand::NoEvent;
    }
}

unsigned long release_event(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return vtkCommand::LeftButtonReleaseEvent;
    case Qt::MiddleButton: return vtkCommand::MiddleButtonReleaseEvent;
    case Qt::RightButton: return vtkCommand::RightButtonReleaseEvent;
    default: return vtkCommand::NoEvent;
    }
}

}  // namespace

// Several observers may fail during one event; the first failure is kept and later ones are
// dropped.
void VtkGLWidget::defer_failure(std::exception_ptr failure) {
    if (!d->deferred) d->deferred = std::move(failure);
}

// The slot is emptied before the rethrow, so a failure is raised once. The calling handler then
// stops there, before its later steps.
void VtkGLWidget::invoke(unsigned long event_id, void* call_data) {
    d->deferred = nullptr;
    d->interactor->InvokeEvent(event_id, call_data);
    if (std::exception_ptr failure = std::exchange(d->deferred, nullptr)) std::rethrow_exception(failure);
}

void VtkGLWidget::mousePressEvent(QMouseEvent* event) {
    const unsigned long ev = press_event(event->button());
    if (ev == vtkCommand::NoEvent) return QOpenGLWidget::mousePressEvent(event);
    set_mouse_info(d->interactor, this, event->position(), event->modifiers());
    invoke(ev, event);
    event->accept();
}

// Qt sends this in place of the second press, so it goes to VTK as a press with repeat count 1;
// otherwise the release that follows would have no press before it.
void VtkGLWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const unsigned long ev = press_event(event->button());
    if (ev == vtkCommand::NoEvent) return QOpenGLWidget::mouseDoubleClickEvent(event);
    set_mouse_info(d->interactor, this, event->position(), event->modifiers(), 1);
    invoke(ev, event);
    event->accept();
}

void VtkGLWidget::mouseReleaseEvent(QMouseEvent* event) {
    const unsigned long ev = release_event(event->button());
    if (ev == vtkCommand::NoEvent) return QOpenGLWidget::mouseReleaseEvent(event);
    set_mouse_info(d->interactor, this, event->position(), event->modifiers());
    invoke(ev, event);
    event->accept();
}

void VtkGLWidget::mouseMoveEvent(QMouseEvent* event) {
    set_mouse_info(d->interactor, this, event->position(), event->modifiers());
    invoke(vtkCommand::MouseMoveEvent, event);
    event->accept();
}

// Fine-grained wheels and touchpads send small deltas, which add up across events: three of 50
// make 150, giving one forward step and leaving 30.
void VtkGLWidget::wheelEvent(QWheelEvent* event) {
    set_mouse_info(d->interactor, this, event->position(), event->modifiers());
    // VTK counts whole wheel steps (120 units of Qt's angle delta each).
    d->wheel_remainder += event->angleDelta().y();
    while (d->wheel_remainder >= 120) {
        // Subtracted before the call, so a step whose observer fails is not sent again by the next
        // wheel event.
        d->wheel_remainder -= 120;
        invoke(vtkCommand::MouseWheelForwardEvent, event);
    }
    while (d->wheel_remainder <= -120) {
        d->wheel_remainder += 120;
        invoke(vtkCommand::MouseWheelBackwardEvent, event);
    }
    event->accept();
}

namespace {

// Key events carry no position, so the current cursor position is used, for styles that act on
// what lies under the pointer.
void set_key_info(vtkGenericRenderWindowInteractor* iren, const QWidget* w, QKeyEvent* event) {
    const QPointF pos = w->mapFromGlobal(QCursor::pos());
    const QString text = event->text();
    char keycode = 0;
    if (text.size() == 1 && text.at(0).unicode() < 128) keycode = char(text.at(0).unicode());
    std::string keysym;
    // A name wins over the character: the plus key gives the keysym "plus" while its keycode stays
    // '+'. A control character keeps its code but, without a name, gets "None".
    if (const char* named = keysym_for(event->key())) {
        keysym = named;
    } else if (keycode > 32 && keycode < 127) {
        keysym = std::string(1, keycode);
    } else {
        keysym = "None";
    }
    const double dpr = w->devicePixelRatioF();
    const Qt::KeyboardModifiers mods = event->modifiers();
    iren->SetEventInformationFlipY(int(std::lround(pos.x() * dpr)), int(std::lround(pos.y() * dpr)),
                                   (mods & Qt::ControlModifier) ? 1 : 0, (mods & Qt::ShiftModifier) ? 1 : 0,
                                   keycode, event->isAutoRepeat() ? 1 : 0, keysym.c_str());
    iren->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
}

}  // namespace

// VTK expects both events for one key press, in this order; interactor styles handle their letter
// shortcuts on CharEvent.
void VtkGLWidget::keyPressEvent(QKeyEvent* event) {
    set_key_info(d->interactor, this, event);
    invoke(vtkCommand::KeyPressEvent, event);
    invoke(vtkCommand::CharEvent, event);
    event->accept();
}

void VtkGLWidget::keyReleaseEvent(QKeyEvent* event) {
    set_key_info(d->interactor, this, event);
    invoke(vtkCommand::KeyReleaseEvent, event);
    event->accept();
}

void VtkGLWidget::enterEvent(QEnterEvent* event) {
    set_mouse_info(d->interactor, this, event->position(), event->modifiers());
    invoke(vtkCommand::EnterEvent, event);
    QOpenGLWidget::enterEvent(event);
}

// A leave event has no position, so the interactor keeps the last one it was given.
void VtkGLWidget::leaveEvent(QEvent* event) {
    invoke(vtkCommand::LeaveEvent, event);
    QOpenGLWidget::leaveEvent(event);
}

}  // namespace heliodex
