// The thumbnail handler's DLL as a COM in-process server: its class
// factory, and whether it may be unloaded.
#include <windows.h>

#include <unknwn.h>

#include <atomic>

#include "windows/thumbnail/handler_class.h"

namespace stichel::windows {
namespace {

std::atomic<long> server_users{0};

class class_factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(id, IID_IUnknown) && !IsEqualIID(id, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // One factory for the life of the DLL: its references keep the server in
  // use.
  ULONG STDMETHODCALLTYPE AddRef() override {
    server_in_use();
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    server_released();
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_thumbnail_provider(id, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock != FALSE) {
      server_in_use();
    } else {
      server_released();
    }
    return S_OK;
  }
};

class_factory factory;

}  // namespace

void server_in_use() { ++server_users; }
void server_released() { --server_users; }

}  // namespace stichel::windows

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID class_id, REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(class_id, stichel::windows::handler_class_id)) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return stichel::windows::factory.QueryInterface(id, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return stichel::windows::server_users.load() == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
