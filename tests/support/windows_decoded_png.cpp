// PNG decoding for the tests of the Windows builds: the Windows Imaging
// Component, as the program's encoder there.

#include <wincodec.h>
#include <windows.h>

#include "platform/windows_com.h"
#include "support/decoded_png.h"

namespace map2dmf {
namespace {

// The first failing step, as the result's message.
bool Failed(HRESULT result, const char* step, DecodedPng& decoded) {
  if (SUCCEEDED(result)) return false;
  decoded.message = step;
  return true;
}

}  // namespace

// Runs the Windows Imaging Component steps as one chain of conditions: a step runs only when those
// before it succeeded, and the first failure leaves its text in message. decoded is set last,
// after the pixels are copied, so a failure partway does not set it.
DecodedPng DecodePng(const std::string& bytes) {
  DecodedPng result;
  // Declared outside the inner block so that it outlives the interface pointers, which must be
  // released while COM is still initialised on this thread.
  const ComForThisThread com;
  {
    ComPointer<IWICImagingFactory> factory;
    ComPointer<IWICStream> stream;
    ComPointer<IWICBitmapDecoder> decoder;
    ComPointer<IWICBitmapFrameDecode> frame;
    ComPointer<IWICBitmapSource> converted;
    WICPixelFormatGUID format{};
    UINT width = 0;
    UINT height = 0;
    // InitializeFromMemory wants a non-const pointer and makes no copy, so bytes must stay alive
    // as long as the stream does.
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    if (!Failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(factory.out())),
                "no imaging factory", result) &&
        !Failed(factory->CreateStream(stream.out()), "no stream", result) &&
        !Failed(stream->InitializeFromMemory(data, static_cast<DWORD>(bytes.size())), "no stream", result) &&
        !Failed(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out()),
                "not a picture", result) &&
        !Failed(decoder->GetFrame(0, frame.out()), "no frame", result) &&
        !Failed(frame->GetPixelFormat(&format), "no pixel format", result) &&
        !Failed(frame->GetSize(&width, &height), "no size", result) &&
        !Failed(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out()), "no conversion",
                result)) {
      // format was read from the frame as stored; the converted source is 32-bit whatever the file
      // held, so it could not tell a palette.
      result.paletted =
          IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
          IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
      result.width = static_cast<int>(width);
      result.height = static_cast<int>(height);
      // Rows lie without padding: at 640 by 350 a row takes 2560 bytes and the buffer 896,000.
      std::vector<BYTE> bgra(static_cast<std::size_t>(width) * height * 4);
      if (!Failed(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data()), "no pixels",
                  result)) {
        // Blue, green, red and alpha a pixel; red, green and blue here.
        result.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
          result.rgb.insert(result.rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
        result.decoded = true;
      }
    }
  }
  return result;
}

}  // namespace map2dmf
