// The thumbnail handler's class, as COM and the registry know it.
#pragma once

#include <windows.h>

namespace stichel::windows {

// {b0a6216e-deea-4cb1-9d4c-458d4f0e7a77}
constexpr CLSID handler_class_id = {
    0xb0a6216e, 0xdeea, 0x4cb1, {0x9d, 0x4c, 0x45, 0x8d, 0x4f, 0x0e, 0x7a, 0x77}};
constexpr const wchar_t* handler_class_text = L"{b0a6216e-deea-4cb1-9d4c-458d4f0e7a77}";
constexpr const wchar_t* handler_name = L"Stichel design thumbnails";

// IThumbnailProvider's id, {e357fccd-a995-4576-b01f-234630154e96}, which
// mingw-w64's uuid library lacks.
constexpr IID thumbnail_provider_id = {
    0xe357fccd, 0xa995, 0x4576, {0xb0, 0x1f, 0x23, 0x46, 0x30, 0x15, 0x4e, 0x96}};

// The objects alive and the locks on the server, for DllCanUnloadNow.
void server_in_use();
void server_released();

// The handler's object, with a reference, as IID asks: for the class
// factory.
HRESULT create_thumbnail_provider(REFIID interface_id, void** object);

}  // namespace stichel::windows
