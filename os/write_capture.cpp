/*
 * Holds a borrowed pointer to the capture list; the list stays the caller's.
 */
#include "os/write_capture.h"

namespace pc {

namespace {
std::vector<CapturedWrite>* gCapture = nullptr;
}

void CaptureWrites(std::vector<CapturedWrite>* into) { gCapture = into; }

std::vector<CapturedWrite>* WriteCapture() { return gCapture; }

}  // namespace pc
