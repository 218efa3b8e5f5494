/*
 * Move-only owner of one reference to a GLib object, released through Unref (g_object_unref by
 * default) on reset, move-assignment and destruction.
 */
#pragma once
// Owning pointer for reference-counted GLib objects.

#include <glib-object.h>

#include <utility>

namespace tessaro::shell {

template <typename T>
void unref_gobject(T* object) {
  g_object_unref(object);
}

template <typename T, auto Unref = &unref_gobject<T>>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Adopts the caller's reference without adding one.
  explicit GObjectPtr(T* owned) : object_(owned) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~GObjectPtr() { reset(); }

  // Takes a new reference to a borrowed GObject.
  static T* ref(T* borrowed) { return static_cast<T*>(g_object_ref(borrowed)); }

  void reset(T* owned = nullptr) {
    if (object_) Unref(object_);
    object_ = owned;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace tessaro::shell
