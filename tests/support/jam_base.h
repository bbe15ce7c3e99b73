// JAM message-base header files (".jhr") for tests and benchmarks, laid out
// by the JAM format: a 1024-byte base header, then per message a 76-byte
// header and its subfields, every number little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jam {

struct Message {
    std::string sender;
    bool deleted = false;
    std::string receiver = "All";
    std::string subject = "Hello";
};

inline void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

inline void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

inline void Subfield(std::string& out, uint16_t id, const std::string& data) {
    Put16(out, id);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(data.size()));
    out += data;
}

inline std::string HeaderFile(const std::vector<Message>& messages) {
    std::string out("JAM\0", 4);
    Put32(out, 0x5f000000);                                   // date created
    Put32(out, 1);                                            // modification counter
    Put32(out, static_cast<uint32_t>(messages.size()));      // active messages
    Put32(out, 0xffffffff);                                   // password CRC
    Put32(out, 1);                                            // base message number
    out.append(1000, '\0');
    uint32_t number = 1;
    for (const Message& m : messages) {
        std::string sub;
        // The receiver first, so a reader must walk the subfields.
        Subfield(sub, 3, m.receiver);
        Subfield(sub, 2, m.sender);
        Subfield(sub, 6, m.subject);
        out.append("JAM\0", 4);
        Put16(out, 1);                                        // revision
        Put16(out, 0);
        Put32(out, static_cast<uint32_t>(sub.size()));        // subfield length
        for (int i = 0; i < 9; ++i) Put32(out, 0);            // times read ... date processed
        Put32(out, number++);                                 // message number
        Put32(out, m.deleted ? 0x80000001u : 0x00000001u);    // attribute: local (and deleted)
        for (int i = 0; i < 5; ++i) Put32(out, 0);            // attribute 2 ... cost
        out += sub;
    }
    return out;
}

}  // namespace jam
