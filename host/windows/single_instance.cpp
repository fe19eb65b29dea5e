/*
 * Makes sure only one copy runs, using a named mutex and a hidden message window. `claim` first
 * creates the session mutex. If the mutex already existed, `claim` sends the hand-over to the copy
 * that owns it and returns an empty guard. Otherwise it registers a window class and creates a
 * message-only window whose creation parameter is the guard. `window_procedure` gets the guard
 * back from GWLP_USERDATA and passes decoded WM_COPYDATA hand-overs to the handler. `hand_over` is
 * the sending side: it polls for the window, then sends synchronously.
 */
#include "host/windows/single_instance.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace tarnvelle::win32 {

namespace {

constexpr const char* kNotAnswering = "The running copy of Tarnvelle did not take the command line.";

HINSTANCE this_module() { return GetModuleHandleW(nullptr); }

}  // namespace

Result<InstanceNames> instance_names(std::string_view application_id) {
  // The conversion can fail, and TRY_ASSIGN passes that failure on. For the id "a.b" the names are
  // L"Local\\a.b.instance", L"a.b.instance-window" and L"a.b".
  TRY_ASSIGN(id, to_utf16(application_id));
  return InstanceNames{L"Local\\" + id + L".instance", id + L".instance-window", id};
}

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::claim(std::string_view application_id,
                                                                        const Handover& handover,
                                                                        HandoverHandler on_handover) {
  TRY_ASSIGN(names, instance_names(application_id));
  std::unique_ptr<SingleInstanceGuard> guard(new SingleInstanceGuard);
  guard->mutex_.reset(CreateMutexW(nullptr, FALSE, names.mutex.c_str()));
  if (!guard->mutex_) return fail_with_last_error();
  // Read straight after CreateMutexW: a valid handle together with ERROR_ALREADY_EXISTS means
  // another process created the mutex. The guard is dropped on return, which releases this
  // process's handle.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    TRY_VOID(hand_over(names, handover));
    // An empty pointer, not an error, tells the caller that another copy is running.
    return std::unique_ptr<SingleInstanceGuard>();
  }

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = this_module();
  window_class.lpszClassName = names.window_class.c_str();
  const ATOM atom = RegisterClassExW(&window_class);
  if (!atom) return fail_with_last_error();
  guard->window_class_ = WindowClassRegistration(atom, this_module());

  // Stored before the window exists, so any WM_COPYDATA that arrives once the window is created
  // finds the handler in place.
  guard->on_handover_ = std::move(on_handover);
  // A message-only window: never shown, found only by the hand-over.
  guard->window_.reset(CreateWindowExW(0, guard->window_class_.name(), names.window_title.c_str(), 0, 0, 0,
                                       0, 0, HWND_MESSAGE, nullptr, this_module(), guard.get()));
  if (!guard->window_) return fail_with_last_error();
  return guard;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  // The window goes before its class is unregistered (members are destroyed in reverse).
  window_.reset();
}

LRESULT CALLBACK SingleInstanceGuard::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE comes before the guard pointer is stored. Until then GWLP_USERDATA reads as zero,
  // so earlier messages fall through to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* guard = reinterpret_cast<SingleInstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && guard) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // The tag filters out unrelated WM_COPYDATA messages. Returning FALSE makes the sender's
    // `answer` not TRUE, so hand_over fails.
    if (!copy || copy->dwData != kHandoverTag) return FALSE;
    std::optional<Handover> handover = decode_handover(copy->lpData, copy->cbData);
    if (!handover) return FALSE;
    if (guard->on_handover_) guard->on_handover_(*handover);
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Result<void> hand_over(const InstanceNames& names, const Handover& handover, DWORD patience_ms) {
  TRY_ASSIGN(payload, encode_handover(handover));
  HWND target = nullptr;
  // The 64-bit tick count does not wrap, so the deadline comparison stays valid.
  const ULONGLONG deadline = GetTickCount64() + patience_ms;
  while (!(target = FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), names.window_title.c_str()))) {
    if (GetTickCount64() >= deadline) return fail(kNotAnswering);
    // Polls every 20 ms; with the default patience of 10000 ms that is about 500 attempts.
    Sleep(20);
  }
  // The running copy brings its window forward; let it take the foreground from us.
  DWORD target_process = 0;
  GetWindowThreadProcessId(target, &target_process);
  if (target_process) AllowSetForegroundWindow(target_process);

  COPYDATASTRUCT copy{};
  copy.dwData = kHandoverTag;
  // A byte count: a payload of 40 wide characters gives 80 bytes.
  copy.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
  copy.lpData = payload.data();
  DWORD_PTR answer = FALSE;
  // The same patience applies again here, so the whole wait can reach about twice `patience_ms`.
  // SMTO_ABORTIFHUNG returns early if the target is hung.
  if (!SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                           patience_ms, &answer) ||
      answer != TRUE) {
    return fail(kNotAnswering);
  }
  return {};
}

}  // namespace tarnvelle::win32
