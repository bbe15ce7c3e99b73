#include "serial/com_port.h"

#include <algorithm>
#include <memory>

#include "core/door_context.h"
#include "os/inherited_line.h"
#include "os/serial_line.h"

namespace {

std::unique_ptr<pc::Line> line;
bool eventArmed = false;
void (*lossHandler)() = nullptr;
int seamIn = -1;
int seamOut = -1;

bool Local() { return door.localMode != 0; }

// Runs after the operation has done its own part, so the handler (which
// ends the door) finds the line in a consistent state.
void RaiseCarrierLoss() {
    if (!eventArmed) return;
    eventArmed = false;
    if (lossHandler) lossHandler();
}

void CloseLine() { line.reset(); }

}  // namespace

void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed, int16_t flowControl,
             int16_t fossil) {
    if (Local()) return;
    CloseLine();
    if (fossil == 1) {
        line = pc::InheritedLine::Open(seamIn >= 0 ? seamIn : 0, seamOut >= 0 ? seamOut : 1);
        word = line ? kFossilSignature : 0;
    } else {
        // The IRQ in word belongs to the kernel's driver; nothing to do with it.
        line = pc::SerialLine::Open(port, dataBits, parity, speed, flowControl);
    }
}

void ComClose() {
    if (Local()) return;
    CloseLine();
}

void ComReset(int16_t& word, int16_t fossil) {
    if (Local() || !line) return;
    line->Reset();
    if (fossil == 1) word = kFossilSignature;
}

void ComPurge() {
    if (Local() || !line) return;
    line->Discard();
}

int16_t ComWaiting() {
    if (Local() || !line) return 0;
    if (line->CarrierLost()) {
        RaiseCarrierLoss();
        return 0;
    }
    return static_cast<int16_t>(std::min<size_t>(line->PendingCount(), 32767));
}

int16_t ComRead() {
    if (Local() || !line) return 0;
    const int b = line->TakeByte();
    return static_cast<int16_t>(b < 0 ? 0 : b);
}

int16_t ComCarrierLost() {
    if (Local() || !line) return 0;
    return line->CarrierLost() ? -1 : 0;
}

void ComSend(std::string_view bytes) {
    if (Local() || !line) return;
    if (!line->Send(bytes)) RaiseCarrierLoss();
}

bool ComIsOpen() { return line != nullptr; }
int ComInputFd() { return line ? line->InputFd() : -1; }
int ComOutputFd() { return line ? line->OutputFd() : -1; }

void ArmCarrierEvent() { eventArmed = true; }
void DisarmCarrierEvent() { eventArmed = false; }
void SetCarrierLossHandler(void (*handler)()) { lossHandler = handler; }

void ComUseFdsForTest(int inFd, int outFd) {
    seamIn = inFd;
    seamOut = outFd;
}
