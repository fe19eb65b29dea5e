#pragma once
// Small COM objects without WRL (mingw-w64 has none): a reference count and
// QueryInterface for one interface, and `make_handler`, which turns a lambda into the
// handler object a WebView2 call or event takes (every WebView2 handler interface has one
// method, Invoke).

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <utility>

namespace tarnvelle::win32 {

// Implements IUnknown for an object that offers `Interface` (and IUnknown) only. The
// object is made with a reference count of one, which the creator owns.
template <class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, kInterfaceId) || IsEqualIID(id, IID_IUnknown)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

namespace detail {

template <class Interface, const IID& kInterfaceId, class Function, class Method>
class Handler;

template <class Interface, const IID& kInterfaceId, class Function, class... Arguments>
class Handler<Interface, kInterfaceId, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final
    : public ComObject<Interface, kInterfaceId> {
 public:
  explicit Handler(Function function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  Function function_;
};

}  // namespace detail

// A new handler object (reference count one: hand it to a ComPtr) whose Invoke calls
// `function` with Invoke's arguments and returns what it returns.
template <class Interface, const IID& kInterfaceId, class Function>
Interface* make_handler(Function function) {
  return new detail::Handler<Interface, kInterfaceId, Function, decltype(&Interface::Invoke)>(
      std::move(function));
}

// A text the SDK allocated for us with CoTaskMemAlloc (its LPWSTR out parameters).
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  const wchar_t* get() const { return text_ ? text_ : L""; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  LPWSTR text_ = nullptr;
};

// Takes a reference of its own on a borrowed interface pointer (for a ComPtr).
template <class T>
T* retained(T* pointer) {
  if (pointer) pointer->AddRef();
  return pointer;
}

}  // namespace tarnvelle::win32
