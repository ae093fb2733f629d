// A VTK command that calls a C++ callable: the observers of the 3D view and
// of its render-window widget.
#pragma once

#include <vtkCommand.h>

#include <functional>
#include <utility>

namespace heliodex {

class VtkFunctionCommand : public vtkCommand {
public:
    using Function = std::function<void(vtkObject* caller, unsigned long event, void* call_data)>;

    static VtkFunctionCommand* New() { return new VtkFunctionCommand; }
    vtkBaseTypeMacro(VtkFunctionCommand, vtkCommand);

    void set_function(Function f) { function_ = std::move(f); }

    void Execute(vtkObject* caller, unsigned long event, void* call_data) override {
        if (function_) function_(caller, event, call_data);
    }

private:
    VtkFunctionCommand() = default;
    Function function_;
};

// Adds `f` as an observer of `event` on `object` with the given priority and
// returns the observer tag.
template <class F>
unsigned long observe(vtkObject* object, unsigned long event, F&& f, float priority = 0.0f) {
    VtkFunctionCommand* cmd = VtkFunctionCommand::New();
    cmd->set_function(std::forward<F>(f));
    const unsigned long tag = object->AddObserver(event, cmd, priority);
    cmd->Delete();
    return tag;
}

// The same as a passive observer: it sees the event even while an interactor
// style has grabbed the focus (a style turning the camera receives the mouse
// events alone otherwise), and runs before the other observers.
template <class F>
unsigned long observe_passive(vtkObject* object, unsigned long event, F&& f) {
    VtkFunctionCommand* cmd = VtkFunctionCommand::New();
    cmd->set_function(std::forward<F>(f));
    cmd->PassiveObserverOn();
    const unsigned long tag = object->AddObserver(event, cmd);
    cmd->Delete();
    return tag;
}

}  // namespace heliodex
