// A host that asks for a design's thumbnail as Explorer's thumbnail cache
// does: the handler that the registry names for .pcd, created through
// COM, initialised with a stream of the file, then asked for a bitmap.
//
//   thumbnail_host compare DESIGN SIZE PNG  the thumbnail against a PNG of
//                                           stichel-png -s SIZE --transparent:
//                                           the same size, and a mean
//                                           difference of at most 4/255
//   thumbnail_host refuse FILE              a failing HRESULT, and no bitmap
//   thumbnail_host time DESIGN SIZE MS      a thumbnail within MS milliseconds
//   thumbnail_host streams DESIGN SIZE PNG MS
//                                           the design through streams that read a
//                                           few bytes at a time (as PNG), fail
//                                           halfway or have no end (refused), each
//                                           within MS milliseconds
//   thumbnail_host any FILE...              a thumbnail or a failing HRESULT for
//                                           each, whatever it holds
//   thumbnail_host absent                   no handler answers for .pcd
//
// Status 0 when it holds, 1 (with a message) when not.
#include <windows.h>

#include <shlwapi.h>
#include <thumbcache.h>
#include <propsys.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "windows/thumbnail/handler_class.h"

namespace {

struct image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // not premultiplied
};

int failed(const char* what, HRESULT result = S_OK) {
  (void)std::fprintf(stderr, "thumbnail_host: %s (HRESULT 0x%08lx)\n", what,
                     static_cast<unsigned long>(result));
  return 1;
}

std::wstring wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
  out.pop_back();
  return out;
}

// The class the registry names as .pcd's thumbnail handler, as the shell
// finds it.
HRESULT handler_of_designs(CLSID& handler) {
  wchar_t text[64];
  DWORD length = 64;
  HRESULT result = AssocQueryStringW(ASSOCF_INIT_DEFAULTTOSTAR, ASSOCSTR_SHELLEXTENSION, L".pcd",
                                     L"{e357fccd-a995-4576-b01f-234630154e96}", text, &length);
  if (FAILED(result)) {
    DWORD size = sizeof text;
    const LSTATUS status =
        RegGetValueW(HKEY_CLASSES_ROOT, L".pcd\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}",
                     nullptr, RRF_RT_REG_SZ, nullptr, text, &size);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return CLSIDFromString(text, &handler);
}

// The thumbnail of the stream that `open_stream` gives, with its longer
// side `size`.
template <typename Open>
HRESULT thumbnail_of_stream(Open open_stream, UINT size, image& out) {
  CLSID handler;
  HRESULT result = handler_of_designs(handler);
  if (FAILED(result)) return result;
  IInitializeWithStream* initialize = nullptr;
  result = CoCreateInstance(handler, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                            reinterpret_cast<void**>(&initialize));
  if (FAILED(result)) return result;
  IStream* stream = nullptr;
  result = open_stream(&stream);
  if (SUCCEEDED(result)) {
    result = initialize->Initialize(stream, STGM_READ);
    stream->Release();
  }
  IThumbnailProvider* provider = nullptr;
  if (SUCCEEDED(result)) {
    result = initialize->QueryInterface(stichel::windows::thumbnail_provider_id,
                                        reinterpret_cast<void**>(&provider));
  }
  initialize->Release();
  if (FAILED(result)) return result;
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  result = provider->GetThumbnail(size, &bitmap, &alpha);
  provider->Release();
  if (FAILED(result)) {
    if (bitmap != nullptr) {
      DeleteObject(bitmap);
      return E_UNEXPECTED;  // a failure hands over no bitmap
    }
    return result;
  }
  if (alpha != WTSAT_ARGB) return E_UNEXPECTED;
  BITMAP shape{};
  if (GetObjectW(bitmap, sizeof shape, &shape) != sizeof shape || shape.bmBitsPixel != 32) {
    DeleteObject(bitmap);
    return E_UNEXPECTED;
  }
  out.width = shape.bmWidth;
  out.height = shape.bmHeight;
  // Its pixels as the system gives them to whoever draws the bitmap: rows
  // from the top, B, G, R, A.
  BITMAPINFO asked{};
  asked.bmiHeader.biSize = sizeof asked.bmiHeader;
  asked.bmiHeader.biWidth = out.width;
  asked.bmiHeader.biHeight = -out.height;
  asked.bmiHeader.biPlanes = 1;
  asked.bmiHeader.biBitCount = 32;
  asked.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(out.width) * out.height * 4);
  const HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(out.height), bgra.data(), &asked,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != out.height) {
    DeleteObject(bitmap);
    return E_UNEXPECTED;
  }
  out.rgba.resize(bgra.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    out.rgba[i] = bgra[i + 2];
    out.rgba[i + 1] = bgra[i + 1];
    out.rgba[i + 2] = bgra[i];
    out.rgba[i + 3] = bgra[i + 3];
  }
  DeleteObject(bitmap);
  return S_OK;
}

// The thumbnail of the file at `path`, with its longer side `size`.
HRESULT thumbnail_of(const char* path, UINT size, image& out) {
  return thumbnail_of_stream(
      [&](IStream** stream) {
        return SHCreateStreamOnFileEx(wide(path).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream);
      },
      size, out);
}

// A stream of a file's bytes that reads as streams other than a file's may:
// a few bytes at a time, a failure halfway, or, of no size it tells, the
// file's bytes and then zeros without end, a few bytes at a time.
class shaped_stream final : public IStream {
 public:
  enum class shape { trickle, failing, endless };
  shaped_stream(std::vector<std::uint8_t> bytes, shape how)
      : bytes_(std::move(bytes)), shape_(how) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) ||
        IsEqualIID(id, IID_IStream)) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG wanted, ULONG* read) override {
    ULONG count = 0;
    HRESULT result = S_OK;
    const ULONG most = shape_ == shape::failing ? wanted : std::min<ULONG>(wanted, 3);
    if (shape_ == shape::endless && at_ >= bytes_.size()) {
      std::memset(into, 0, most);
      count = most;
    } else if (shape_ == shape::failing && at_ >= bytes_.size() / 2) {
      result = STG_E_READFAULT;
    } else {
      count = static_cast<ULONG>(std::min<std::size_t>(most, bytes_.size() - at_));
      std::memcpy(into, bytes_.data() + at_, count);
      at_ += count;
    }
    if (read != nullptr) *read = count;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
    if (shape_ == shape::endless) return E_NOTIMPL;
    *status = STATSTG{};
    status->type = STGTY_STREAM;
    status->cbSize.QuadPart = bytes_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::vector<std::uint8_t> bytes_;
  shape shape_;
  std::size_t at_ = 0;
  ULONG references_ = 1;
};

std::vector<std::uint8_t> bytes_of(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

HRESULT thumbnail_of_shaped(const char* path, shaped_stream::shape how, UINT size, image& out) {
  return thumbnail_of_stream(
      [&](IStream** stream) {
        *stream = new shaped_stream(bytes_of(path), how);
        return S_OK;
      },
      size, out);
}

std::uint32_t big_endian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

// A PNG of 8-bit RGB or RGBA, not interlaced, as stichel-png writes it.
bool read_png(const char* path, image& out) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (bytes.size() < 33 || bytes[12] != 'I' || bytes[15] != 'R') return false;
  out.width = static_cast<int>(big_endian(&bytes[16]));
  out.height = static_cast<int>(big_endian(&bytes[20]));
  const int channels = bytes[25] == 6 ? 4 : bytes[25] == 2 ? 3 : 0;
  if (bytes[24] != 8 || channels == 0 || bytes[28] != 0) return false;
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = big_endian(&bytes[at]);
    if (at + 12 + length > bytes.size()) return false;
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) {
      compressed.insert(compressed.end(), &bytes[at + 8], &bytes[at + 8] + length);
    }
    at += 12 + length;
  }
  const std::size_t row_size = static_cast<std::size_t>(out.width) * channels;
  std::vector<std::uint8_t> rows((row_size + 1) * out.height);
  uLongf size = static_cast<uLongf>(rows.size());
  if (uncompress(rows.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      size != rows.size()) {
    return false;
  }
  std::vector<std::uint8_t> previous(row_size, 0), row(row_size);
  out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* in = &rows[y * (row_size + 1)];
    for (std::size_t i = 0; i < row_size; ++i) {
      const int left = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int up = previous[i];
      const int corner = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (in[0]) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: {
          const int p = left + up - corner, a = std::abs(p - left), b = std::abs(p - up),
                    c = std::abs(p - corner);
          predicted = a <= b && a <= c ? left : b <= c ? up : corner;
          break;
        }
        default: break;
      }
      row[i] = static_cast<std::uint8_t>(in[1 + i] + predicted);
    }
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] = row[x * channels + c];
      }
    }
    previous = row;
  }
  return true;
}

int compare_with(const char* design, UINT size, const char* png, const image& thumbnail) {
  image expected;
  if (!read_png(png, expected)) return failed("the PNG cannot be read");
  if (thumbnail.width != expected.width || thumbnail.height != expected.height) {
    (void)std::fprintf(stderr, "thumbnail_host: %s: %dx%d, where stichel-png gives %dx%d\n",
                       design, thumbnail.width, thumbnail.height, expected.width, expected.height);
    return 1;
  }
  // Colors weighed by their alpha, as they show on any background.
  double difference = 0;
  for (std::size_t i = 0; i < thumbnail.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      const auto shown = [&](const image& from) {
        const double alpha = from.rgba[i + 3];
        return c == 3 ? alpha : from.rgba[i + c] * alpha / 255;
      };
      difference += std::abs(shown(thumbnail) - shown(expected));
    }
  }
  difference /= static_cast<double>(thumbnail.rgba.size());
  std::printf("%s at %u: mean difference %.3f of 255\n", design, size, difference);
  if (difference <= 4) return 0;
  // What it painted, for a look: its RGBA bytes, rows from the top.
  std::ofstream("thumbnail.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(thumbnail.rgba.data()),
             static_cast<std::streamsize>(thumbnail.rgba.size()));
  return failed("the thumbnail differs from stichel-png's picture (thumbnail.rgba)");
}

int compare(const char* design, UINT size, const char* png) {
  image thumbnail;
  const HRESULT result = thumbnail_of(design, size, thumbnail);
  if (FAILED(result)) return failed("no thumbnail", result);
  return compare_with(design, size, png, thumbnail);
}

double milliseconds_since(const LARGE_INTEGER& start) {
  LARGE_INTEGER frequency, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) * 1000 /
         static_cast<double>(frequency.QuadPart);
}

// The design read through streams of each shape: a few bytes at a time,
// the same picture within `most_ms`; failing halfway, or endless, a
// failing HRESULT within `most_ms`.
int shaped_streams(const char* design, UINT size, const char* png, double most_ms) {
  int status = 0;
  const struct {
    shaped_stream::shape how;
    const char* name;
  } shapes[] = {{shaped_stream::shape::trickle, "three bytes at a read"},
                {shaped_stream::shape::failing, "failing halfway"},
                {shaped_stream::shape::endless, "endless, three bytes at a read, of no size told"}};
  for (const auto& shape : shapes) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    image thumbnail;
    const HRESULT result = thumbnail_of_shaped(design, shape.how, size, thumbnail);
    const double ms = milliseconds_since(start);
    std::printf("%s, %s: HRESULT 0x%08lx in %.0f ms\n", design, shape.name,
                static_cast<unsigned long>(result), ms);
    if (shape.how == shaped_stream::shape::trickle) {
      if (FAILED(result)) {
        status = failed("no thumbnail of a stream read a few bytes at a time", result);
      } else if (compare_with(design, size, png, thumbnail) != 0) {
        status = 1;
      }
    } else if (SUCCEEDED(result) || result == E_UNEXPECTED) {
      status = failed("a stream that fails or has no end not refused", result);
    }
    if (ms > most_ms) status = failed("too slow");
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return failed("usage: thumbnail_host compare|refuse|time|streams|any|absent ...");
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return failed("no COM");
  const std::string mode = argv[1];
  int status = 1;
  if (mode == "compare" && argc == 5) {
    status = compare(argv[2], static_cast<UINT>(std::atoi(argv[3])), argv[4]);
  } else if (mode == "refuse" && argc == 3) {
    image thumbnail;
    const HRESULT result = thumbnail_of(argv[2], 256, thumbnail);
    status = FAILED(result) && result != E_UNEXPECTED ? 0 : failed("not refused", result);
    if (status == 0) std::printf("%s refused (HRESULT 0x%08lx)\n", argv[2], result);
  } else if (mode == "streams" && argc == 6) {
    status = shaped_streams(argv[2], static_cast<UINT>(std::atoi(argv[3])), argv[4],
                            std::atof(argv[5]));
  } else if (mode == "time" && argc == 5) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    image thumbnail;
    const HRESULT result = thumbnail_of(argv[2], static_cast<UINT>(std::atoi(argv[3])), thumbnail);
    const double ms = milliseconds_since(start);
    std::printf("%s at %s: %.0f ms\n", argv[2], argv[3], ms);
    status = FAILED(result) ? failed("no thumbnail", result)
             : ms > std::atof(argv[4]) ? failed("too slow")
                                       : 0;
  } else if (mode == "any" && argc >= 3) {
    int made = 0, refused = 0;
    status = 0;
    for (int i = 2; i < argc; ++i) {
      image thumbnail;
      const HRESULT result = thumbnail_of(argv[i], 96, thumbnail);
      if (result == E_UNEXPECTED) status = failed(argv[i], result);
      (SUCCEEDED(result) ? made : refused) += 1;
    }
    std::printf("%d files: %d thumbnails, %d refused\n", argc - 2, made, refused);
  } else if (mode == "absent" && argc == 2) {
    CLSID handler;
    IUnknown* object = nullptr;
    const HRESULT found = handler_of_designs(handler);
    if (SUCCEEDED(found) &&
        SUCCEEDED(CoCreateInstance(handler, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)))) {
      object->Release();
      status = failed("a handler still answers for .pcd");
    } else {
      status = 0;
    }
    // Nor is the class itself there.
    if (SUCCEEDED(CoCreateInstance(stichel::windows::handler_class_id, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)))) {
      object->Release();
      status = failed("the handler's class still answers");
    }
  } else {
    status = failed("usage: thumbnail_host compare|refuse|time|streams|any|absent ...");
  }
  CoUninitialize();
  return status;
}
