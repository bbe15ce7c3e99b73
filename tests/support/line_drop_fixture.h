// A fixture for the line-format drop files: the drop-file directory and
// clock, and helpers to write a drop file, read it and look at what was
// written back.
#pragma once

#include <string>
#include <vector>

#include "core/door_context.h"
#include "support/drop_dir_fixture.h"

class LineDropFixture : public DropDirFixture {
protected:
    static std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
        std::string out;
        for (const auto& l : lines) out += l + end;
        return out;
    }

    // A fresh context, the file written under name, then the reader.
    void ReadFile(const std::string& name, const std::string& bytes, void (*reader)()) {
        ResetDoorContext();
        dir_.Write(name, bytes);
        door.dropFilePath = dir_.File(name);
        reader();
    }
    void ReadLines(const std::string& name, const std::vector<std::string>& lines, void (*reader)()) {
        ReadFile(name, Join(lines), reader);
    }

    // Read, leave the call as it came (minutes left = minutes at entry),
    // write back, and return the file written.
    std::string RoundTrip(const std::string& name, const std::vector<std::string>& lines,
                          void (*reader)(), void (*writer)()) {
        ReadLines(name, lines, reader);
        door.minutesLeft = door.minutesAtEntry;
        writer();
        return dir_.Read(name);
    }
};
