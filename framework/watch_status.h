// The door's part in watching a node: the socket opened once the node is
// known (unless POSTRIX_NO_WATCH=1), what a --list shows of the call, and
// the error-log lines about watching.
#pragma once

#include <string>

// Starts listening for viewers of door.nodeNumber; a failure is noted in the
// error log and the call goes on unwatched.
void StartWatching();
void StopWatching();

// What the door is doing, as --list shows it. A scope puts the previous
// activity back when it ends.
const std::string& CurrentActivity();
void SetActivity(const char* activity);
class ActivityScope {
public:
    explicit ActivityScope(const char* activity);
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    std::string previous_;
};

// Shown on the status line when a viewer presses the shell key.
void ShellOnlyAtConsole();
