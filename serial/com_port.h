// The caller's line: a serial device named by COMn, or the inherited
// standard input and output ("FD"). Every operation is a no-op while the
// door context's localMode is set. A lost carrier (far end closed, hang-up,
// SIGHUP/SIGTERM) is recorded as the carrier-loss event; while the event is
// armed, finding the loss in ComWaiting or ComSend runs the installed handler
// (the door's CheckCarrier) once, after the operation has finished its part.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t kFossilSignature = 0x1954;

// port 1-4; word: irq (UART) or receives fossilStatus (FOSSIL path).
void ComOpen(int16_t port, int16_t& word, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t flowControl, int16_t fossil);
// Lets the line go once what was sent has been taken (Line::LetOutputArrive).
void ComClose();
// The idle reset of the open line: the line stays open with the door's own
// settings (no return to the settings found at open); word as from ComOpen.
void ComReset(int16_t& word, int16_t fossil);
void ComPurge();
int16_t ComWaiting();
int16_t ComRead();          // next byte 0-255, 0 at once when none
int16_t ComCarrierLost();   // nonzero when the carrier is gone
void ComSend(std::string_view bytes);
bool ComIsOpen();
// Descriptors of the open line (-1 when none), for the sysop-console test.
int ComInputFd();
int ComOutputFd();

void ArmCarrierEvent();
void DisarmCarrierEvent();
void SetCarrierLossHandler(void (*handler)());

// Test seam: use these descriptors as the inherited connection instead of 0 and 1.
void ComUseFdsForTest(int inFd, int outFd);
