// Held<T>: owns one T that this floor knows only by a forward declaration.
// The T is made on first use, in code that sees its definition, and the
// holder destroys it through the deleter captured then; so the editor
// state owns the work file and its log without including the floors that
// define them. Access is through -> and *; a holder is neither copied nor
// moved, like the one state it belongs to.
#pragma once

namespace qv {

template <class T>
class Held {
  public:
    Held() = default;
    ~Held() {
        if (p_) drop_(p_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    T* operator->() { return &get(); }
    const T* operator->() const { return &get(); }
    T& operator*() { return get(); }
    const T& operator*() const { return get(); }

  private:
    // Made lazily, also through a const holder: a T made now is the same
    // default T the holder stood for until then.
    T& get() const {
        if (!p_) {
            p_ = new T();
            drop_ = [](T* t) { delete t; };
        }
        return *p_;
    }

    mutable T* p_ = nullptr;
    mutable void (*drop_)(T*) = nullptr;
};

}  // namespace qv
