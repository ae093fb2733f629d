// A reference-counting holder for VTK objects that can be declared, copied
// and destroyed with the VTK class only forward-declared, so that the header
// of the 3D view needs no VTK include paths and the view also builds without
// VTK. The reference counting functions are taken where a handle is made from
// a VTK object, which only code that includes the VTK headers does.
#pragma once

#include <cstddef>
#include <utility>

namespace heliodex {

struct VtkHandleOps {
    void (*retain)(void*);
    void (*release)(void*);
};

template <class T>
const VtkHandleOps* vtk_handle_ops() {
    static const VtkHandleOps ops{
        [](void* p) { static_cast<T*>(p)->Register(nullptr); },
        [](void* p) { static_cast<T*>(p)->UnRegister(nullptr); },
    };
    return &ops;
}

template <class T>
class VtkHandle {
public:
    VtkHandle() = default;
    VtkHandle(std::nullptr_t) {}
    // Shares `p` (takes a new reference).
    explicit VtkHandle(T* p) : p_(p), ops_(p ? vtk_handle_ops<T>() : nullptr) {
        if (p_) ops_->retain(p_);
    }
    // Adopts the reference that T::New() returned.
    static VtkHandle take(T* p) {
        VtkHandle h;
        h.p_ = p;
        h.ops_ = p ? vtk_handle_ops<T>() : nullptr;
        return h;
    }
    static VtkHandle create() { return take(T::New()); }

    VtkHandle(const VtkHandle& o) : p_(o.p_), ops_(o.ops_) {
        if (p_) ops_->retain(p_);
    }
    VtkHandle(VtkHandle&& o) noexcept : p_(std::exchange(o.p_, nullptr)), ops_(std::exchange(o.ops_, nullptr)) {}
    VtkHandle& operator=(VtkHandle o) noexcept {
        std::swap(p_, o.p_);
        std::swap(ops_, o.ops_);
        return *this;
    }
    ~VtkHandle() { reset(); }

    void reset() {
        if (T* p = std::exchange(p_, nullptr)) std::exchange(ops_, nullptr)->release(p);
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
    const VtkHandleOps* ops_ = nullptr;
};

}  // namespace heliodex
