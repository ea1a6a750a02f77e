#include "outside/image/image_error.h"

namespace qx::image {

const char* ImageErrorName(ImageError e) {
  switch (e) {
    case ImageError::Ok: return "Ok";
    case ImageError::NoBitmap: return "NoBitmap";
    case ImageError::BadDimensions: return "BadDimensions";
    case ImageError::BadBitsPerPixel: return "BadBitsPerPixel";
    case ImageError::FileNotFound: return "FileNotFound";
    case ImageError::FileTooShort: return "FileTooShort";
    case ImageError::FileReadFailed: return "FileReadFailed";
    case ImageError::EmptyRectangle: return "EmptyRectangle";
    case ImageError::OutOfMemory: return "OutOfMemory";
    case ImageError::LockFailed: return "LockFailed";
    case ImageError::NotTiff: return "NotTiff";
    case ImageError::CorruptTiff: return "CorruptTiff";
    case ImageError::UnsupportedTiff: return "UnsupportedTiff";
    case ImageError::BadHandle: return "BadHandle";
    case ImageError::BadMode: return "BadMode";
  }
  return "Unknown";
}

}  // namespace qx::image
