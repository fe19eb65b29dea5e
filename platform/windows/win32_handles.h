#pragma once
// Owning types for Win32 handles: each handle is owned the moment it exists and released
// on every path out, so no function closes a handle by hand.

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <type_traits>

namespace tarnvelle::win32 {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
// A kernel object (mutex, process, thread, file).
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A WinHTTP session, connection or request (the user links winhttp).
struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// Memory the system allocated with LocalAlloc for us (FormatMessageW, CommandLineToArgvW).
struct LocalMemoryFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalMemoryFree>;

// A registered window class, unregistered when the owner goes.
class WindowClassRegistration {
 public:
  WindowClassRegistration() = default;
  WindowClassRegistration(ATOM atom, HINSTANCE instance) : atom_(atom), instance_(instance) {}
  WindowClassRegistration(WindowClassRegistration&& other) noexcept
      : atom_(other.atom_), instance_(other.instance_) {
    other.atom_ = 0;
  }
  WindowClassRegistration& operator=(WindowClassRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      atom_ = other.atom_;
      instance_ = other.instance_;
      other.atom_ = 0;
    }
    return *this;
  }
  ~WindowClassRegistration() { reset(); }

  explicit operator bool() const { return atom_ != 0; }
  LPCWSTR name() const { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom_)); }

 private:
  void reset() {
    if (atom_) UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom_)), instance_);
    atom_ = 0;
  }
  ATOM atom_ = 0;
  HINSTANCE instance_ = nullptr;
};

// A COM interface pointer, released when the owner goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* pointer) : pointer_(pointer) {}
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = other.pointer_;
      other.pointer_ = nullptr;
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  // For functions that hand out a new reference through a T** parameter.
  T** put() {
    reset();
    return &pointer_;
  }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  void reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }
  T* pointer_ = nullptr;
};

}  // namespace tarnvelle::win32
