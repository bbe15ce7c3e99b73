#include "serial/com_port.h"

#include <algorithm>
#include <memory>

#include "core/door_context.h"
#include "core/door_error.h"
#include "os/inherited_line.h"
#include "os/serial_line.h"

namespace {

// Everything the port keeps between calls.
struct PortState {
    std::unique_ptr<pc::Line> line;  // none in local mode and before ComOpen
    bool eventArmed = false;         // the carrier-loss event
    void (*lossHandler)() = nullptr;
    int seamIn = -1;  // descriptors a test gives in place of 0 and 1
    int seamOut = -1;
};

PortState com;

bool Local() { return door.localMode != 0; }

// Runs after the operation has done its own part, so the handler (which
// ends the door) finds the line in a consistent state.
void RaiseCarrierLoss() {
    if (!com.eventArmed) return;
    com.eventArmed = false;
    if (com.lossHandler) com.lossHandler();
}

void CloseLine() { com.line.reset(); }

}  // namespace

void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed, int16_t flowControl,
             int16_t fossil) {
    if (Local()) return;
    CloseLine();
    if (fossil == 1) {
        com.line = pc::InheritedLine::Open(com.seamIn >= 0 ? com.seamIn : 0, com.seamOut >= 0 ? com.seamOut : 1);
        word = com.line ? kFossilSignature : 0;
    } else if (door.socketHandle >= 0 || !door.socketHandleProblem.empty()) {
        // The socket the board passed by its handle, as checked when the
        // drop file was read.
        if (!door.socketHandleProblem.empty()) throw DoorFault{err::kBadFileNumber};
        com.line = pc::InheritedLine::Open(door.socketHandle, door.socketHandle);
        if (!com.line) throw DoorFault{err::kBadFileNumber};
    } else {
        // The IRQ in word belongs to the kernel's driver; nothing to do with it.
        com.line = pc::SerialLine::Open(port, dataBits, parity, speed, flowControl);
    }
}

void ComClose() {
    if (Local()) return;
    if (com.line) com.line->LetOutputArrive();
    CloseLine();
}

void ComReset(int16_t& word, int16_t fossil) {
    if (Local() || !com.line) return;
    com.line->Reset();
    if (fossil == 1) word = kFossilSignature;
}

void ComPurge() {
    if (Local() || !com.line) return;
    com.line->Discard();
}

int16_t ComWaiting() {
    if (Local() || !com.line) return 0;
    if (com.line->CarrierLost()) {
        RaiseCarrierLoss();
        return 0;
    }
    return static_cast<int16_t>(std::min<size_t>(com.line->PendingCount(), 32767));
}

int16_t ComRead() {
    if (Local() || !com.line) return 0;
    const int b = com.line->TakeByte();
    return static_cast<int16_t>(b < 0 ? 0 : b);
}

int16_t ComCarrierLost() {
    if (Local() || !com.line) return 0;
    return com.line->CarrierLost() ? -1 : 0;
}

void ComSend(std::string_view bytes) {
    if (Local() || !com.line) return;
    if (!com.line->Send(bytes)) RaiseCarrierLoss();
}

bool ComIsOpen() { return com.line != nullptr; }
int ComInputFd() { return com.line ? com.line->InputFd() : -1; }
int ComOutputFd() { return com.line ? com.line->OutputFd() : -1; }

void ArmCarrierEvent() { com.eventArmed = true; }
void DisarmCarrierEvent() { com.eventArmed = false; }
void SetCarrierLossHandler(void (*handler)()) { com.lossHandler = handler; }

void ComUseFdsForTest(int inFd, int outFd) {
    com.seamIn = inFd;
    com.seamOut = outFd;
}
