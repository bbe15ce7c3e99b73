// The one shared record of a door run: who the caller is, what the board
// allows, the time accounting, the line, the display switches and the
// record images of binary drop files. Zero/empty at program start.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

struct DoorContext {
    // Caller identity
    std::string alias;
    std::string city;
    std::string birthDate;
    std::string firstName;
    std::string homePhone;
    std::string password;
    std::string fullName;
    std::string userComment;
    int16_t userRecord = 0;
    std::string dataPhone;
    std::string lastName;
    int16_t isSysop = 0;

    // Levels and counters
    int32_t downloadAllowanceBytes = 0;
    int16_t defaultColor = 0;
    std::string conferencesRegistered;
    int32_t dailyDownloadLimitK = 0;
    int32_t dailyDownloadBytes = 0;
    int16_t deleteFlag = 0;
    int32_t filesDownloadedToday = 0;
    int16_t doorsOpened = 0;
    int32_t totalDownloads = 0;
    std::string conference;
    int16_t lastConference = 0;
    int32_t securityLevel = 0;
    int16_t maxDailyFiles = 0;
    int16_t timeCredits = 0;
    int16_t messagesLeft = 0;
    int16_t messagesRead = 0;
    int16_t timesOn = 0;
    int32_t dailyDownloadK = 0;
    int32_t totalDownloadK = 0;
    int32_t totalUploadK = 0;
    int32_t totalDownloadBytes = 0;
    int32_t totalUploadBytes = 0;
    int32_t totalUploads = 0;
    int16_t elapsedTimeOn = 0;

    // Dates and times of the call
    std::string eventTime;
    std::string expirationDate;
    std::string lastCallDate;
    std::string lastScanDate;
    std::string logonTime;
    int16_t logonMinute = 0;
    int32_t logonSeconds = 0;
    std::string logonTimeLine;
    std::string lastCallTime;

    // Time accounting
    int16_t minutesAtEntry = 0;
    int16_t minutesLeft = 0;
    int16_t nowMinute = 0;
    int16_t keyTimeoutSeconds = 0;
    int16_t closingPause = 0;  // seconds the last screen waits for any key (0: none)
    int16_t minutesUsed = 0;
    int16_t minutesInDoor = 0;
    int32_t lastKeyTime = 0;
    int16_t doorStartMinute = 0;
    int16_t timeAdjust = 0;
    int16_t timeLimit = 0;
    std::string secondsLeftText;

    // Line and port
    std::string connectSpeed;
    std::string portSpeed;
    std::string baudLine;
    int16_t comPort = 0;
    std::string connectionType;
    int16_t errorCorrected = 0;
    int16_t fossilMode = 0;
    int16_t irq = 0;
    int16_t localMode = 0;
    std::string mnpText;
    std::string recordLockingText;
    int16_t nodeNumber = 0;
    int16_t dataBits = 0;
    std::string rtsCtsText;
    std::string comPortText;
    std::string doorSysBaudText;
    int16_t fossilStatus = 0;
    // A socket the board passed by its descriptor (DOOR32.SYS's telnet
    // handle), -1 for none; the reason it cannot be the caller's line, as
    // found when the drop file was read, empty when it can.
    int32_t socketHandle = -1;
    std::string socketHandleProblem;

    // Display and terminal
    std::string ansiTrueFalseText;
    std::string ansiNgModeText;
    int16_t callerAlarm = 0;
    int16_t localDisplay = 0;
    std::string expertMode;
    int16_t ansiDetected = 0;
    int16_t graphicsMode = 0;
    int16_t pageBell = 0;
    int16_t pageLength = 0;
    int16_t printerOn = 0;
    std::string protocol;
    std::string graphicsText;
    int16_t cursorRow = 0;
    int16_t cursorColumn = 0;
    int16_t helpLineShown = 0;

    // Input state
    std::string inputText;
    int16_t chatActive = 0;
    int16_t lastKeyCode = 0;
    int16_t suppressInputNewline = 0;

    // BBS and sysop identity
    std::string bbsName;
    std::string dropBbsName;
    std::string nodeChatStatus;
    std::string sysopFirstName;
    std::string sysopNextFlag;
    std::string sysopLastName;
    std::string sysopName;
    std::string languageExtension;
    std::string dorInfoSysopFirst;
    std::string dorInfoSysopLast;
    std::string doorSysSysopName;

    // Files and directories
    std::string commandLine;
    std::string genDirectory;
    std::string mainDirectory;
    std::string dropFilePath;
    std::string userFilePath;
    std::string savedDropFilePath;

    // Program identity and fixed texts
    std::string programName;
    std::string programVersion;
    std::string backspaceChar;
    std::string crlf;
    std::string escChar;
    std::string spaceChar;

    // Drop-file type and format-specific items passed back unchanged
    int16_t dropFileType = 0;
    // Lines the DOOR.SYS read held (at most 52): it goes back at least as long.
    int16_t doorSysLineCount = 0;
    std::string callInfoLine10;
    int32_t callInfoLine16 = 0;
    std::string callInfoLine18;
    std::string callInfoLine24;
    std::string callInfoLine27;
    std::string callInfoLine32;
    std::string callInfoLine34;
    std::string callInfoLine36;
    std::string userInfoLine9;
    int16_t userInfoLine11 = 0;
    std::string userInfoLine12;
    int16_t userInfoLine13 = 0;
    std::string userInfoLine16;
    int32_t userInfoLine17 = 0;
    int32_t userInfoLine18 = 0;
    int32_t sfDoorsLine8 = 0;
    std::string sfDoorsLine9;
    int32_t sfDoorsLine16 = 0;
    std::string sfDoorsLine17;
    std::string sfDoorsLine18;
    std::string sfDoorsLine19;
    std::string sfDoorsLine20;
    std::string sfDoorsLine22;
    std::string sfDoorsLine23;
    int32_t sfDoorsLine25 = 0;
    std::string dorInfoLine13;

    // Record images of the binary drop files, kept whole so the writers put
    // back every byte they do not own.
    std::array<uint8_t, 128> pcbSysRecord{};
    std::array<uint8_t, 400> userFileRecord{};
    std::array<uint8_t, 258> usersSysRecord{};

    // Numeric items that did not fit their field: the field holds the most
    // negative value, and the writers put back the text exactly as read.
    // Keyed by the door-context field name.
    std::map<std::string, std::string> unfitItems;
};

// The door's one context.
extern DoorContext door;

// Back to the program-start state (every number 0, every text empty).
void ResetDoorContext();
