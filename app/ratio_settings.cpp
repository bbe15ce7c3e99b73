#include "app/ratio_settings.h"

#include "app/list_reader.h"
#include "framework/blank_text.h"
#include "framework/door_error.h"
#include "platform/files.h"
#include "terminal/console_helpers.h"

RatioSettings ParseRatioSettings(const std::string& text) {
    ListReader in(text);
    RatioSettings s;
    s.requiredRatio = in.ReadNumber();
    s.reducedName = text::Upper(in.ReadText());
    s.reducedLevel = in.ReadNumber();
    s.normalName = text::Upper(in.ReadText());
    s.normalLevel = in.ReadNumber();
    s.excellentName = text::Upper(in.ReadText());
    s.excellentLevel = in.ReadNumber();
    s.reservedNumber = in.ReadNumber();
    s.exemptLevel = in.ReadNumber();
    s.activityLogOn = in.ReadNumber();
    s.closingPause = in.ReadNumber();
    return s;
}

RatioSettings ReadRatioSettings(std::FILE* file) {
    if (!file) return RatioSettings{};
    std::string rest;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) rest.append(buf, n);
    if (std::ferror(file)) throw DoorFault{err::kDeviceIoError};
    return ParseRatioSettings(rest);
}

UserInfoList ReadUserInfoList(const std::string& path) {
    UserInfoList list{};
    std::string resolved = pc::ResolvePath(path);
    if (FileExists(resolved) == 0) return list;
    ListReader in(pc::ReadWholeFile(resolved));
    for (int i = 1; i <= kUserInfoItems && !in.AtEnd(); ++i) list[i] = in.ReadText();
    return list;
}

void WriteUserInfoList(const std::string& path, const UserInfoList& list) {
    std::string out;
    for (int i = 1; i <= kUserInfoItems; ++i) out += list[i] + "\r\n";
    pc::ReplaceFile(pc::ResolvePath(path), out);
}
