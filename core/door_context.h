// The one shared record of a door run: who the caller is, what the board
// allows, the time accounting, the line, the display switches. A field here
// is one several drop-file formats carry or a floor above dropfiles/ reads;
// an item only one format has is that format's, in the drop image the
// drop-file floor owns (dropfiles/drop_image.h). Zero/empty at program start.
#pragma once

#include <cstdint>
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
    std::string conferencesRegistered;
    int32_t dailyDownloadLimitK = 0;
    int32_t filesDownloadedToday = 0;
    int32_t totalDownloads = 0;
    std::string conference;
    int16_t lastConference = 0;
    int32_t securityLevel = 0;
    int16_t messagesLeft = 0;
    int16_t timesOn = 0;
    int32_t dailyDownloadK = 0;
    int32_t totalDownloadK = 0;
    int32_t totalUploadK = 0;
    int32_t totalUploads = 0;

    // Dates and times of the call
    std::string expirationDate;
    std::string lastCallDate;
    std::string lastScanDate;
    std::string logonTime;
    int16_t logonMinute = 0;
    int32_t logonSeconds = 0;
    std::string logonTimeLine;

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

    // Line and port
    std::string connectSpeed;
    std::string portSpeed;
    std::string baudLine;
    int16_t comPort = 0;
    int16_t errorCorrected = 0;
    int16_t fossilMode = 0;
    int16_t irq = 0;
    int16_t localMode = 0;
    std::string recordLockingText;
    int16_t nodeNumber = 0;
    std::string comPortText;
    int16_t fossilStatus = 0;
    // A socket the board passed by its descriptor (DOOR32.SYS's telnet
    // handle), -1 for none; the reason it cannot be the caller's line, as
    // found when the drop file was read, empty when it can.
    int32_t socketHandle = -1;
    std::string socketHandleProblem;

    // Display and terminal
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
    std::string sysopFirstName;
    std::string sysopNextFlag;
    std::string sysopLastName;
    std::string sysopName;

    // Files and directories
    std::string commandLine;
    std::string genDirectory;
    std::string mainDirectory;
    std::string dropFilePath;
    std::string userFilePath;

    // Program identity and fixed texts
    std::string programName;
    std::string programVersion;
    std::string backspaceChar;
    std::string crlf;
    std::string escChar;
    std::string spaceChar;

    // The format read, for the write-back, the status line and the report;
    // what only one format carries is in the drop image (dropfiles/drop_image.h).
    int16_t dropFileType = 0;
};

// The door's one context.
extern DoorContext door;

// Back to the program-start state (every number 0, every text empty), with
// whatever a floor keeps for as long as the context and registered below.
void ResetDoorContext();
// Registers a reset that ResetDoorContext runs too: the drop-file floor's
// image of the file read lives exactly as long as the context.
void ResetWithDoorContext(void (*reset)());
