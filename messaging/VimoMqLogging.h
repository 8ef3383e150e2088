#pragma once

class TVimoMqMessage;

// One trace line on the Information logger for each message put on or taken from a queue.
class TVimoMqLogging {
public:
    TVimoMqLogging() = delete;

    // Nothing for a null message. Errors reading the message's properties reach the caller.
    static void MessageSendLog(const TVimoMqMessage *AMessage);
    static void MessageReceiveLog(const TVimoMqMessage *AMessage);
};
