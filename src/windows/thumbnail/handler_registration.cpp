// The handler's registration: for the machine (DllRegisterServer, as an
// administrator) or for the user (regsvr32 /n /i:user, DllInstall). It
// makes the handler's class and names it as the thumbnail handler of .pcd
// (the registry's keys take any case of it), and keeps what is there: a
// .pcd that another program associates with its files (the extension is
// also the Photo CD image format's), and a thumbnail handler of another
// program, the user's or the machine's, which stays the handler. What it
// adds is noted in the class's key, so that unregistering removes exactly
// that, and the class.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "windows/thumbnail/handler_class.h"

namespace stichel::windows {
namespace {

// The key of a file type's thumbnail handler: the shell's interface id
// for thumbnails.
constexpr const wchar_t* thumbnail_key = L"{e357fccd-a995-4576-b01f-234630154e96}";

// The keys that registration opens or makes, each a path of keys from the
// root: of the handler's class, of .pcd's thumbnail handler, and of the
// list of approved extensions (for a shell that runs only those).
struct key_path {
  std::vector<std::wstring> parts;
  // The value of the class's key that notes how many of the path's last
  // keys registration made.
  const wchar_t* noted_as;
  std::wstring text() const {
    std::wstring path;
    for (const std::wstring& part : parts) path += (path.empty() ? L"" : L"\\") + part;
    return path;
  }
  std::wstring text_of_first(std::size_t count) const {
    return key_path{{parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count)}, nullptr}
        .text();
  }
};

const key_path class_path{{L"Software", L"Classes", L"CLSID", handler_class_text},
                          L"MadeClassKeys"};
const key_path handler_path{{L"Software", L"Classes", L".pcd", L"ShellEx", thumbnail_key},
                            L"MadeHandlerKeys"};
const key_path approved_path{{L"Software", L"Microsoft", L"Windows", L"CurrentVersion",
                              L"Shell Extensions", L"Approved"},
                             L"MadeApprovedKeys"};

class open_key {
 public:
  open_key() = default;
  ~open_key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  open_key(const open_key&) = delete;
  open_key& operator=(const open_key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens or makes each key of `path` under `root`, the last into `key`;
// `made` is how many of its last keys were made.
LSTATUS make_path(HKEY root, const key_path& path, open_key& key, DWORD& made) {
  made = 0;
  for (std::size_t count = 1; count <= path.parts.size(); ++count) {
    open_key step;
    DWORD disposition = 0;
    const LSTATUS status =
        RegCreateKeyExW(root, path.text_of_first(count).c_str(), 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr,
                        count == path.parts.size() ? key.out() : step.out(), &disposition);
    if (status != ERROR_SUCCESS) return status;
    if (disposition == REG_CREATED_NEW_KEY) ++made;
  }
  return ERROR_SUCCESS;
}

LSTATUS set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS set_number(HKEY key, const wchar_t* name, DWORD number) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                        sizeof number);
}

DWORD number_of(HKEY key, const wchar_t* name) {
  DWORD number = 0, size = sizeof number;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) !=
      ERROR_SUCCESS) {
    return 0;
  }
  return number;
}

// The key's text value `name` (nullptr: its default), or nothing.
std::wstring text_of(HKEY key, const wchar_t* name) {
  wchar_t text[256];
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  text[size / sizeof(wchar_t)] = L'\0';
  return text;
}

// Removes the last `count` keys of `path`, the last first, each only if it
// holds nothing, neither keys nor values.
void remove_made(HKEY root, const key_path& path, DWORD count) {
  const std::size_t parts = path.parts.size();
  for (std::size_t removed = 0; removed < count && removed < parts; ++removed) {
    const std::wstring text = path.text_of_first(parts - removed);
    open_key key;
    if (RegOpenKeyExW(root, text.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
    DWORD keys = 0, values = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        keys != 0 || values != 0) {
      return;
    }
    RegDeleteKeyW(root, text.c_str());
  }
}

std::wstring this_module_path() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module_path), &module);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Whether .pcd's thumbnail handler under `root` is another program's.
bool other_handler_in(HKEY root) {
  open_key handler;
  if (RegOpenKeyExW(root, handler_path.text().c_str(), 0, KEY_READ, handler.out()) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring named = text_of(handler.get(), nullptr);
  return !named.empty() && _wcsicmp(named.c_str(), handler_class_text) != 0;
}

HRESULT register_in(HKEY root) {
  const std::wstring module = this_module_path();
  if (module.empty()) return HRESULT_FROM_WIN32(GetLastError());
  open_key handler_class;
  DWORD made = 0;
  LSTATUS status = make_path(root, class_path, handler_class, made);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // Noted at once, each count as soon as it is known; what an earlier
  // registration made stays noted.
  const auto note = [&](const key_path& path, DWORD count) {
    return set_number(handler_class.get(), path.noted_as,
                      std::max(count, number_of(handler_class.get(), path.noted_as)));
  };
  open_key server;
  DWORD server_made = 0;
  if ((status = note(class_path, made)) != ERROR_SUCCESS ||
      (status = set_text(handler_class.get(), nullptr, handler_name)) != ERROR_SUCCESS ||
      (status = RegCreateKeyExW(handler_class.get(), L"InprocServer32", 0, nullptr, 0,
                                KEY_READ | KEY_WRITE, nullptr, server.out(), &server_made)) !=
          ERROR_SUCCESS ||
      (status = set_text(server.get(), nullptr, module)) != ERROR_SUCCESS ||
      (status = set_text(server.get(), L"ThreadingModel", L"Apartment")) != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(status);
  }

  // Another program's handler stays the handler: the user's own, or the
  // machine's, which the user's registration would hide, as the user's
  // classes come first for the user. Then not even a key is made.
  if (!other_handler_in(root) &&
      (root != HKEY_CURRENT_USER || !other_handler_in(HKEY_LOCAL_MACHINE))) {
    open_key handler;
    if ((status = make_path(root, handler_path, handler, made)) != ERROR_SUCCESS ||
        (status = note(handler_path, made)) != ERROR_SUCCESS ||
        (status = set_text(handler.get(), nullptr, handler_class_text)) != ERROR_SUCCESS) {
      return HRESULT_FROM_WIN32(status);
    }
  }

  open_key approved;
  if ((status = make_path(root, approved_path, approved, made)) != ERROR_SUCCESS ||
      (status = note(approved_path, made)) != ERROR_SUCCESS ||
      (status = set_text(approved.get(), handler_class_text, handler_name)) != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(status);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

HRESULT unregister_in(HKEY root) {
  DWORD class_made = 0, handler_made = 0, approved_made = 0;
  {
    open_key handler_class;
    const LSTATUS status =
        RegOpenKeyExW(root, class_path.text().c_str(), 0, KEY_READ, handler_class.out());
    if (status == ERROR_FILE_NOT_FOUND) return S_OK;  // nothing is registered here
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    class_made = number_of(handler_class.get(), class_path.noted_as);
    handler_made = number_of(handler_class.get(), handler_path.noted_as);
    approved_made = number_of(handler_class.get(), approved_path.noted_as);
  }
  {
    open_key handler;
    if (RegOpenKeyExW(root, handler_path.text().c_str(), 0, KEY_READ | KEY_WRITE,
                      handler.out()) == ERROR_SUCCESS &&
        _wcsicmp(text_of(handler.get(), nullptr).c_str(), handler_class_text) == 0) {
      RegDeleteValueW(handler.get(), nullptr);
    }
  }
  remove_made(root, handler_path, handler_made);
  {
    open_key approved;
    if (RegOpenKeyExW(root, approved_path.text().c_str(), 0, KEY_READ | KEY_WRITE,
                      approved.out()) == ERROR_SUCCESS) {
      RegDeleteValueW(approved.get(), handler_class_text);
    }
  }
  remove_made(root, approved_path, approved_made);
  const LSTATUS status = RegDeleteTreeW(root, class_path.text().c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
  // The class's key is gone: the keys made above it, if empty, follow.
  if (class_made > 1) remove_made(root, key_path{{class_path.parts.begin(), class_path.parts.end() - 1}, nullptr}, class_made - 1);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

}  // namespace
}  // namespace stichel::windows

extern "C" {

HRESULT STDAPICALLTYPE DllRegisterServer() {
  return stichel::windows::register_in(HKEY_LOCAL_MACHINE);
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return stichel::windows::unregister_in(HKEY_LOCAL_MACHINE);
}

// regsvr32 /n /i:user: for the user alone; any other text, for the
// machine.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command_line) {
  const HKEY root = command_line != nullptr && _wcsicmp(command_line, L"user") == 0
                        ? HKEY_CURRENT_USER
                        : HKEY_LOCAL_MACHINE;
  return install != FALSE ? stichel::windows::register_in(root)
                          : stichel::windows::unregister_in(root);
}

}  // extern "C"
