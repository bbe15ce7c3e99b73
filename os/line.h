// What both kinds of caller's line share: a receive buffer filled without
// waiting, complete sends that wait only when the descriptor says so, and
// the carrier state (hang-up, end of file, a refused write, SIGHUP/SIGTERM).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "os/fd.h"
#include "os/wait.h"

namespace pc {

// A caller who reads nothing for this long has gone without hanging up.
inline constexpr std::chrono::seconds kSendStallLimit{60};
// The longest the door waits at its end for what it sent to be taken.
inline constexpr std::chrono::milliseconds kDrainLimit{500};
// A pseudo-terminal tells nobody when its reader has taken the bytes: the
// door stays this long after its last output, within kDrainLimit.
inline constexpr std::chrono::milliseconds kPseudoTerminalLinger{400};

// A line is a source of the wait from its opening to its close: its input,
// its readiness for output, and its hang-up, which ends any wait at once
// (the step after the wait finds the carrier gone).
class Line : public WaitSource {
public:
    virtual ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int InputFd() const { return in_; }
    int OutputFd() const { return out_; }

    // Takes what the descriptor holds into the buffer; never waits.
    void Pump();
    bool Pending() const { return head_ < buffer_.size(); }
    size_t PendingCount() const { return buffer_.size() - head_; }
    // Next buffered byte (after a Pump when the buffer is empty), -1 if none.
    int TakeByte();
    // Drops every byte received and not yet read.
    void Discard();
    // Sends all bytes in order; false when the carrier was found gone (the
    // rest is dropped). A line that takes no byte for kSendStallLimit counts
    // as gone.
    bool Send(std::string_view bytes);
    // True once the carrier is gone; checks the descriptors without waiting.
    bool CarrierLost();
    // Before the line is let go: a board may stop reading the moment the
    // door ends, so the door waits, at most kDrainLimit and not at all
    // once the caller has hung up, until what it sent has been taken: a
    // socket's send queue or a serial device's output queue empty, a
    // pseudo-terminal kPseudoTerminalLinger after the last output. A pipe
    // keeps what was written for its reader.
    void LetOutputArrive();
    // The idle reset: puts the door's own settings back on the device and
    // raises what its modem lines need, never the settings found at open.
    virtual void Reset() {}

    unsigned Ready(unsigned watch) override;
    size_t Watch(pollfd* fds, size_t room, unsigned watch) override;
    unsigned Serve(const pollfd* fds, size_t count, unsigned watch) override;

protected:
    Line(int in, int out);
    // Device-specific carrier test (the serial port's DCD); false when the
    // device cannot tell.
    virtual bool ModemCarrierLost() { return false; }

    int in_;
    int out_;
    bool lost_ = false;

private:
    bool WaitWritable(MonoTime deadline);
    int SendFd() const { return ownOut_ ? ownOut_.get() : out_; }
    // A hang-up ends the one wait it happens in, as a signal does; the waits
    // after it no longer watch for it, so they neither spin nor end early.
    unsigned HangupOnce();

    // Bytes sent and not yet taken by the far end; 0 when the descriptor
    // cannot tell.
    int Unsent() const;

    bool outIsSocket_ = false;
    MonoTime lastSend_{};
    // The door's own non-blocking description of a blocking output (pty or
    // pipe), so a send can wait with a deadline without changing the flags
    // of the one it shares with the board; none when sends go to out_.
    Fd ownOut_;
    std::string buffer_;
    size_t head_ = 0;
    bool hangupReported_ = false;
};

}  // namespace pc
