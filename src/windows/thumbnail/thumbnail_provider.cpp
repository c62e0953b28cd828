// The thumbnail handler's object: Explorer's thumbnail cache creates it,
// hands it a design's stream (IInitializeWithStream), and asks for a
// bitmap of a size (IThumbnailProvider). The stream is read whole first,
// bounded: a stream longer than a design can be is refused unread.
#include <windows.h>

#include <propsys.h>
#include <thumbcache.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "paint/raster_painter.h"
#include "windows/thumbnail/design_thumbnail.h"
#include "windows/thumbnail/handler_class.h"

namespace stichel::windows {
namespace {

class thumbnail_provider final : public IInitializeWithStream, public IThumbnailProvider {
 public:
  thumbnail_provider() { server_in_use(); }
  ~thumbnail_provider() { server_released(); }
  thumbnail_provider(const thumbnail_provider&) = delete;
  thumbnail_provider& operator=(const thumbnail_provider&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IInitializeWithStream)) {
      *object = static_cast<IInitializeWithStream*>(this);
    } else if (IsEqualIID(id, thumbnail_provider_id)) {
      *object = static_cast<IThumbnailProvider*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override {
    if (stream == nullptr) return E_POINTER;
    if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    STATSTG status{};
    if (SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME)) &&
        status.cbSize.QuadPart > most_design_bytes) {
      return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    try {
      // Read a chunk at a time, up to a byte past the most a design takes,
      // each appended as read: a stream may give a few bytes at a read.
      constexpr ULONG chunk_size = 64 * 1024;
      std::vector<std::uint8_t> chunk(chunk_size);
      for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(chunk.data(), chunk_size, &read);
        if (FAILED(result)) {
          bytes_.clear();
          return result;
        }
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + std::min(read, chunk_size));
        if (bytes_.size() > most_design_bytes) {
          bytes_.clear();
          return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        }
        if (read == 0 || result == S_FALSE) break;
      }
    } catch (const std::bad_alloc&) {
      bytes_.clear();
      return E_OUTOFMEMORY;
    }
    initialized_ = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetThumbnail(UINT size, HBITMAP* bitmap,
                                         WTS_ALPHATYPE* alpha) override {
    if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_UNKNOWN;
    if (!initialized_) return E_UNEXPECTED;
    if (size < raster_painter::least_size || size > raster_painter::most_size) {
      return E_INVALIDARG;
    }
    thumbnail_pixels pixels;
    // Nothing thrown leaves for Explorer's thread: a failure is a failing
    // HRESULT.
    try {
      if (!paint_thumbnail(bytes_, size, pixels)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;  // the rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (made == nullptr || bits == nullptr) {
      if (made != nullptr) DeleteObject(made);
      return E_OUTOFMEMORY;
    }
    std::memcpy(bits, pixels.bgra.data(), pixels.bgra.size());
    *bitmap = made;
    *alpha = WTSAT_ARGB;
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{1};
  bool initialized_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

HRESULT create_thumbnail_provider(REFIID interface_id, void** object) {
  auto* provider = new (std::nothrow) thumbnail_provider;
  if (provider == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = provider->QueryInterface(interface_id, object);
  provider->Release();
  return result;
}

}  // namespace stichel::windows
