// The PNG encoder of the Windows builds: the Windows Imaging Component,
// which every Windows since XP SP3 carries, so that the programs need no
// library beside them.

#include <wincodec.h>
#include <windows.h>

#include "common/failure.h"
#include "pictures/png_writer.h"
#include "platform/windows_com.h"

namespace map2dmf {
namespace {

void Check(HRESULT result) {
  if (SUCCEEDED(result)) return;
  throw Failure(result == E_OUTOFMEMORY ? "Out of memory" : "Device I/O error");
}

// 0xAARRGGBB, opaque.
WICColor ColourOf(const Rgb& colour) {
  return 0xFF000000u | static_cast<WICColor>(colour.red) << 16 | static_cast<WICColor>(colour.green) << 8 |
         static_cast<WICColor>(colour.blue);
}

// The rows as the pixel format lays them: two pixels a byte, the left one
// in the high half, for 4 bits; one a byte for 8.
std::vector<BYTE> PackedRows(const IndexedImage& image, bool nibbles, UINT stride) {
  std::vector<BYTE> packed(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    BYTE* row = packed.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < image.width(); ++x) {
      const BYTE index = image.at(x, y);
      if (nibbles) {
        row[x / 2] = static_cast<BYTE>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
      } else {
        row[x] = index;
      }
    }
  }
  return packed;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const IndexedImage& image) {
  const ComForThisThread com;
  ComPointer<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.out())));
  ComPointer<IStream> stream;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()));
  ComPointer<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()));
  Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache));
  ComPointer<IWICBitmapFrameEncode> frame;
  Check(encoder->CreateNewFrame(frame.out(), nullptr));
  Check(frame->Initialize(nullptr));
  Check(frame->SetSize(static_cast<UINT>(image.width()), static_cast<UINT>(image.height())));

  const bool nibbles = image.palette().size() <= 16;
  const WICPixelFormatGUID wanted = nibbles ? GUID_WICPixelFormat4bppIndexed : GUID_WICPixelFormat8bppIndexed;
  WICPixelFormatGUID format = wanted;
  Check(frame->SetPixelFormat(&format));
  // The encoder may offer another format instead; the pixels would not fit.
  if (!IsEqualGUID(format, wanted)) throw Failure("Device I/O error");

  ComPointer<IWICPalette> palette;
  Check(factory->CreatePalette(palette.out()));
  std::vector<WICColor> colours;
  for (const Rgb& colour : image.palette()) colours.push_back(ColourOf(colour));
  Check(palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size())));
  Check(frame->SetPalette(palette.get()));

  const UINT stride = nibbles ? static_cast<UINT>(image.width() + 1) / 2 : static_cast<UINT>(image.width());
  std::vector<BYTE> rows = PackedRows(image, nibbles, stride);
  Check(frame->WritePixels(static_cast<UINT>(image.height()), stride, static_cast<UINT>(rows.size()), rows.data()));
  Check(frame->Commit());
  Check(encoder->Commit());

  STATSTG status{};
  Check(stream->Stat(&status, STATFLAG_NONAME));
  HGLOBAL memory = nullptr;
  Check(GetHGlobalFromStream(stream.get(), &memory));
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
  if (!bytes) throw Failure("Out of memory");
  std::vector<std::uint8_t> png(bytes, bytes + status.cbSize.QuadPart);
  GlobalUnlock(memory);
  return png;
}

}  // namespace map2dmf
